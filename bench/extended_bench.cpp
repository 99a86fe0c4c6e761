// What the extended precision of N5 and N8 costs on each path, in time-stamp-
// counter cycles per iteration of the loop as the benchmark runs it (one pass
// at pass scale 100: 3199 iterations of N5, 9300 of N8):
//   x87          the x87 unit's function instructions (the x86 default);
//   double-double the portable path (portable_extended.h), as on ARM64;
//   __float128   the same steps with libquadmath's quadruple-precision
//                functions, which is what `long double` amounts to on ARM64.
// The machine is shared: each chunk of a pass counts with its fastest time
// over `repetitions` passes (the first argument, 20 by default), the run
// least disturbed by others.
#include "loops/extended_kernels.h"
#include "loops/portable_extended.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

using namespace whetstone;

#if !defined(__x86_64__) || !defined(WHET_HAVE_QUADMATH)
int main()
{
    std::printf("extended_bench compares with the x87 and libquadmath: x86-64 with g++ only\n");
    return 0;
}
#else

#include <quadmath.h>
#include <x86intrin.h>

namespace {

void n5_iterations_quad(double& angle_a, double& angle_b, double factor, double divisor, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        for (double* g : {&angle_a, &angle_b}) {
            const double den = static_cast<double>(cosq(angle_a + angle_b) + cosq(angle_a - angle_b)) - 1.0;
            const double num = static_cast<double>(static_cast<double>(divisor * sinq(*g)) * cosq(*g));
            *g = static_cast<double>(factor * atanq(num / den));
        }
    }
}

void n8_iterations_quad(double& level, double factor_high, int32_t count)
{
    static const __float128 log2e = 1 / logq(static_cast<__float128>(2));
    static const __float128 ln2 = logq(static_cast<__float128>(2));
    for (int32_t k = 0; k < count; ++k) {
        const double v = static_cast<double>(logq(level) / factor_high) * 0.5;
        const double w = static_cast<double>(v * log2e);
        const double i = __builtin_trunc(w);
        const double f = w - i;
        const double h = static_cast<double>(1 + expm1q(f * ln2));
        level = __builtin_ldexp(h, static_cast<int>(i));
    }
}

enum Path { x87, double_double, quad, path_count };

// One pass is timed in chunks of 32 iterations; each chunk's figure is the
// fastest of `repetitions` passes (every pass computes the same values), and
// the pass's cycles are the sum of those minima, so that a chunk disturbed by
// another program in one pass counts with its undisturbed time of another.
const int chunk = 32;

void run_n5(Path path, double& a, double& b, int32_t count)
{
    switch (path) {
    case x87: n5_iterations_x87(a, b, 0.49999975, 2.0, count); break;
    case double_double: n5_iterations_portable(a, b, 0.49999975, 2.0, count); break;
    default: n5_iterations_quad(a, b, 0.49999975, 2.0, count); break;
    }
}

void run_n8(Path path, double& level, int32_t count)
{
    switch (path) {
    case x87: n8_iterations_x87(level, 0.50000025, count); break;
    case double_double: n8_iterations_portable(level, 0.50000025, count); break;
    default: n8_iterations_quad(level, 0.50000025, count); break;
    }
}

// Cycles per iteration of N5's pass of 3199 iterations, or N8's of 9300.
double cycles_per_iteration(bool n5, Path path, int repetitions)
{
    const int32_t iterations = n5 ? 3199 : 9300;
    const int chunks = (iterations + chunk - 1) / chunk;
    static uint64_t best[9300 / chunk + 1];
    for (int c = 0; c < chunks; ++c) best[c] = ~0ull;
    for (int r = 0; r < repetitions; ++r) {
        double a = 0.5, b = 0.5, level = 0.75;
        const uint16_t saved = x87_enter_double_precision();
        for (int c = 0; c < chunks; ++c) {
            const int32_t count = c == chunks - 1 ? iterations - c * chunk : chunk;
            const uint64_t start = __rdtsc();
            if (n5) {
                run_n5(path, a, b, count);
            } else {
                run_n8(path, level, count);
            }
            const uint64_t cycles = __rdtsc() - start;
            if (cycles < best[c]) best[c] = cycles;
        }
        x87_leave_double_precision(saved);
        // The measured work is the real one: the first attempt's results.
        if (path != quad && (n5 ? b != 0x1.ff018e4ff0181p-2 : level != 0x1.80834921c559fp-1)) std::abort();
    }
    double total = 0;
    for (int c = 0; c < chunks; ++c) total += static_cast<double>(best[c]);
    return total / iterations;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 20;
    double cycles[2][path_count];
    for (int p = 0; p < path_count; ++p) {
        cycles[0][p] = cycles_per_iteration(true, static_cast<Path>(p), repetitions);
        cycles[1][p] = cycles_per_iteration(false, static_cast<Path>(p), repetitions);
    }
    std::printf("Time-stamp-counter cycles per iteration, each chunk of %d iterations the fastest of %d passes%s\n\n",
                chunk, repetitions,
#if defined(WHETSTONE_PORTABLE_EXTENDED)
                " (double-double with FMA instructions)"
#else
                " (double-double calling the C library's fma)"
#endif
    );
    std::printf("| loop | x87 | double-double | __float128 | double-double / x87 | __float128 / x87 |\n");
    std::printf("|---|---|---|---|---|---|\n");
    const char* names[2] = {"N5", "N8"};
    for (int n = 0; n < 2; ++n)
        std::printf("| %s | %.0f | %.0f | %.0f | %.2f | %.2f |\n", names[n], cycles[n][x87],
                    cycles[n][double_double], cycles[n][quad], cycles[n][double_double] / cycles[n][x87],
                    cycles[n][quad] / cycles[n][x87]);
    return 0;
}

#endif
