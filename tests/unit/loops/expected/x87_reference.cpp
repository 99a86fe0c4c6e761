// N5 and N8 after a few passes, computed on the x87 without the program's
// code: each function value comes from one x87 instruction at its full 64-bit
// significand, and the arithmetic that consumes it is written in long double
// with the precision control set to 53 bits, so every step rounds once to
// double. Prints "passes N5 N8" per pass count given, as bit patterns.
// Built and run by recompute.py; x86 only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if !defined(__i386__) && !defined(__x86_64__)
#error "the reference values of N5 and N8 come from the x87"
#endif

namespace {

typedef long double ext;

ext x87_sin(ext x) { asm("fsin" : "+t"(x)); return x; }
ext x87_cos(ext x) { asm("fcos" : "+t"(x)); return x; }
ext x87_atan(ext y) { ext r; asm("fld1\n\tfpatan" : "=t"(r) : "0"(y)); return r; }  // atan(y / 1)
ext x87_ln(ext x) { ext r; asm("fldln2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(x) : "st(1)"); return r; }
ext x87_log2e() { ext r; asm("fldl2e" : "=t"(r)); return r; }
ext x87_exp2m1(ext f) { asm("f2xm1" : "+t"(f)); return f; }   // 2^f - 1, |f| <= 1

void set_control(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }
uint16_t control() { uint16_t word; asm volatile("fnstcw %0" : "=m"(word)); return word; }

// Stored to double: exact, since under 53-bit precision control every
// arithmetic result already has a double's significand.
double d(ext x) { volatile double stored = static_cast<double>(x); return stored; }

double n5(int passes)
{
    double a = 0.5, b = 0.5, factor = 0.49999975;
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 1; i < 32 * 100; ++i) {
            for (double* g : {&a, &b}) {
                const double s = d(static_cast<ext>(a) + b);
                const double diff = d(static_cast<ext>(a) - b);
                double den = d(x87_cos(s) + x87_cos(diff));
                den = d(static_cast<ext>(den) - 1.0);
                double num = d(2.0 * x87_sin(*g));
                num = d(num * x87_cos(*g));
                const double q = d(static_cast<ext>(num) / den);
                *g = d(factor * x87_atan(q));
            }
        }
        factor = d(1.0 - static_cast<ext>(factor));
    }
    return b;
}

double n8(int passes)
{
    double level = 0.75;
    const double factor_high = 0.50000025;
    for (int k = 0; k < passes * 93 * 100; ++k) {
        double v = d(x87_ln(level) / factor_high);
        v = d(v * static_cast<ext>(0.5));
        const double w = d(v * x87_log2e());
        const double i = static_cast<double>(static_cast<long long>(w));  // toward zero
        const double f = d(static_cast<ext>(w) - i);
        const double h = d(1.0L + x87_exp2m1(f));
        level = d(static_cast<ext>(h) * (i == 0 ? 1.0 : __builtin_ldexp(1.0, static_cast<int>(i))));
    }
    return level;
}

uint64_t bits(double value)
{
    uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    const uint16_t saved = control();
    set_control(static_cast<uint16_t>((saved & ~0x0F00u) | 0x0200u));  // 53 bits, to nearest
    for (int k = 1; k < argc; ++k) {
        const int passes = std::atoi(argv[k]);
        const double r5 = n5(passes), r8 = n8(passes);
        std::printf("%d %016llX %016llX\n", passes, static_cast<unsigned long long>(bits(r5)),
                    static_cast<unsigned long long>(bits(r8)));
    }
    set_control(saved);
    return 0;
}
