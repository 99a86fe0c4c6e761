// The double-double path of N5 and N8: rounding to a 64-bit significand, the
// consuming steps rounded once to double, the fast evaluations within their
// error bounds of quadruple precision (x86-64 with g++, and ARM64), and, on
// x86, the whole path against the x87 unit and the function values against
// quadruple precision.
#include "loops/extended_kernels.h"
#include "loops/portable_extended.h"
#include "test_support.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#if defined(WHET_HAVE_QUADMATH)
#include <quadmath.h>
#endif

using namespace whetstone;

namespace {

double sum_of(Extended x)
{
    return x.hi + x.lo;
}

TEST(PortableExtended, RoundsToA64BitSignificandTiesToEven)
{
    const double s = 0x1p-63;  // the spacing of 64-bit significands in [1, 2)
    const struct {
        double hi, lo, expected_hi, expected_lo;
    } cases[] = {
        {1.0, 0.5 * s, 1.0, 0.0},    // a tie: 1 is even
        {1.0, 1.5 * s, 1.0, 2 * s},  // a tie: 2 spacings is even
        {1.0, 0.75 * s, 1.0, s},
        {1.0, 0.25 * s, 1.0, 0.0},
        {1.0, -0.25 * s, 1.0, 0.0},  // below 1 the spacing halves
        {1.0, -0.75 * s, 1.0, -s},   // a tie of half spacings: 1 - s is even
        {1.0, -0.25 * s - 0x1p-80, 1.0, -0.5 * s},
        {-1.5, -0.5 * s, -1.5, 0.0},                      // -1.5 is even
        {-1.5, -1.5 * s, -1.5, -2 * s},                   // a tie: 2 spacings is even
        {0.75, 0.5 * 0x1p-64 + 0x1p-105, 0.75, 0x1p-64},  // just past a tie
        {0.75, 0x1p-100, 0.75, 0.0},
        {3.0, 0.0, 3.0, 0.0},
    };
    for (const auto& c : cases) {
        const Extended r = round_to_extended(c.hi, c.lo);
        EXPECT_EQ(r.hi, c.expected_hi) << std::hexfloat << c.hi << " + " << c.lo;
        EXPECT_EQ(r.lo, c.expected_lo) << std::hexfloat << c.hi << " + " << c.lo;
    }
}

TEST(PortableExtended, ConsumingStepsRoundOnceFromTheExactResult)
{
    // Each exact result lies on, just beside or far from a halfway point
    // between two doubles; rounding the 64-bit value first and then again
    // would give the other answer in the "just beside" cases.
    const double u = 0x1p-52;                                 // a double's spacing in [1, 2)
    EXPECT_EQ(add_rounded({1.0, 0.0}, {0.5 * u, 0.0}), 1.0);  // tie, even
    EXPECT_EQ(add_rounded({1.0 + u, 0.0}, {0.5 * u, 0.0}), 1.0 + 2 * u);  // tie, even
    EXPECT_EQ(add_rounded({1.0, 0.0}, {0.5 * u, 0x1p-64}), 1.0 + u);      // past the tie
    EXPECT_EQ(add_rounded({1.0, 0.0}, {0.5 * u, -0x1p-64}), 1.0);
    EXPECT_EQ(add_rounded({1.0, 0x1p-63}, {0.5 * u, -0x1p-64}), 1.0 + u);  // 4 terms decide
    EXPECT_EQ(add_rounded({1.0, 0.0}, {-1.0, 0x1p-60}), 0x1p-60);          // cancellation
    EXPECT_EQ(add_rounded({1.0, 0.0}, {-0.25 * u, 0.0}), 1.0);  // tie below a power of two
    EXPECT_EQ(add_rounded({1.0, 0.0}, {-0.25 * u, -0x1p-70}), 1.0 - 0.5 * u);

    const Extended just_above_tie = {1.0 + u, -0.5 * u + 0x1p-63};  // 1 + u/2 + 2^-63
    EXPECT_EQ(multiply_rounded(1.0, just_above_tie), 1.0 + u);
    EXPECT_EQ(multiply_rounded(1.0, {1.0, 0.5 * u}), 1.0);                     // 1 + u/2: tie, even
    EXPECT_EQ(multiply_rounded(-2.0, {1.0 + 2 * u, -0.5 * u}), -2.0 - 4 * u);  // tie, even
    EXPECT_EQ(multiply_rounded(3.0, {1.0 / 3.0, 0.0}), 1.0);
    // (1 + u)(1 + u/2 - 2^-60) = 1 + 1.5u - 2^-60 + ...: just below a tie.
    EXPECT_EQ(multiply_rounded(1.0 + u, {1.0, 0.5 * u - 0x1p-60}), 1.0 + u);
    EXPECT_EQ(multiply_rounded(1.0 + u, {1.0, 0.5 * u + 0x1p-63}), 1.0 + 2 * u);

    EXPECT_EQ(divide_rounded({3.0, 0.0}, 3.0), 1.0);
    EXPECT_EQ(divide_rounded({1.0 + u, 0.0}, 2.0), 0.5 + 0.5 * u);
    EXPECT_EQ(divide_rounded({1.0, 0.5 * u}, 1.0), 1.0);  // tie, even
    EXPECT_EQ(divide_rounded(just_above_tie, -1.0), -1.0 - u);
    EXPECT_EQ(divide_rounded({3.0, 1.5 * u}, 3.0), 1.0);  // 1 + u/2: tie, even
    EXPECT_EQ(divide_rounded({3.0, 1.5 * u + 0x1p-62}, 3.0), 1.0 + u);
    EXPECT_EQ(divide_rounded({1.0, 0.0}, 3.0), 1.0 / 3.0);
}

TEST(PortableExtended, FunctionValuesAtExactPoints)
{
    Extended s, c;
    extended_sin_cos(0.0, &s, &c);
    EXPECT_EQ(sum_of(s), 0.0);
    EXPECT_EQ(sum_of(c), 1.0);
    EXPECT_EQ(sum_of(extended_cos(0.0)), 1.0);
    EXPECT_EQ(sum_of(extended_atan(0.0)), 0.0);
    EXPECT_EQ(sum_of(extended_ln(1.0)), 0.0);
    EXPECT_EQ(sum_of(extended_exp2_minus_one(0.0)), 0.0);
    EXPECT_EQ(sum_of(extended_exp2_minus_one(-1.0)), -0.5);
    EXPECT_EQ(sum_of(extended_exp2_minus_one(1.0)), 1.0);
    EXPECT_EQ(multiply_rounded(1.0, extended_ln(8.0)), 3 * std::log(2.0));
    EXPECT_EQ(extended_log2e().hi, 0x1.71547652b82fep+0);
    EXPECT_EQ(extended_log2e().lo, 0x1.78p-56);
    // Values near 1 and far from it keep their relative precision.
    const double t = 0x1p-40 * std::log(2.0);
    EXPECT_NEAR(sum_of(extended_exp2_minus_one(0x1p-40)), t + t * t / 2, 0x1p-92);
    EXPECT_NEAR(sum_of(extended_ln(1.0 + 0x1p-40)), 0x1p-40 - 0x1p-81, 0x1p-92);
}

#if defined(WHET_HAVE_QUADMATH) || LDBL_MANT_DIG == 113
// ---------------------------------------------------------------------------
// Quadruple precision: libquadmath on x86-64, long double on ARM64.

#if defined(WHET_HAVE_QUADMATH)
using Quadruple = __float128;

Quadruple absolute(Quadruple x)
{
    return fabsq(x);
}

__float128 quadruple_value(ExtendedFunction function, double x)
{
    switch (function) {
    case ExtendedFunction::sine:
        return sinq(x);
    case ExtendedFunction::cosine:
        return cosq(x);
    case ExtendedFunction::arctangent:
        return atanq(x);
    case ExtendedFunction::logarithm:
        return logq(x);
    default:
        return expm1q(x * logq(static_cast<__float128>(2)));
    }
}
#else
using Quadruple = long double;

Quadruple absolute(Quadruple x)
{
    return std::fabs(x);
}

long double quadruple_value(ExtendedFunction function, double x)
{
    const long double lx = x;
    switch (function) {
    case ExtendedFunction::sine:
        return std::sin(lx);
    case ExtendedFunction::cosine:
        return std::cos(lx);
    case ExtendedFunction::arctangent:
        return std::atan(lx);
    case ExtendedFunction::logarithm:
        return std::log(lx);
    default:
        return std::expm1(lx * std::log(2.0L));
    }
}
#endif

double bound_of(ExtendedFunction function)
{
    Extended value;
    double bound;
    fast_evaluation(function, 1.0, &value, &bound);
    return bound;
}

// The fast evaluations keep the bounds that extended_error_bounds.py derives
// for them: each approximation against quadruple precision, at random points
// of its domain and, one time in three, beside the edges of the table's
// intervals, where the series' arguments are largest.
TEST(PortableExtended, FastEvaluationsKeepTheirErrorBounds)
{
    const struct {
        ExtendedFunction function;
        const char* name;
        double low, high;
    } domains[] = {
        {ExtendedFunction::sine, "sin", -2, 2},
        {ExtendedFunction::cosine, "cos", -2, 2},
        {ExtendedFunction::arctangent, "atan", -2, 2},
        {ExtendedFunction::logarithm, "ln", 0x1p-30, 0x1p30},
        {ExtendedFunction::power_of_two_minus_one, "2^x-1", -1, 1},
    };
    std::mt19937_64 random(76);
    for (const auto& domain : domains) {
        std::uniform_real_distribution<double> argument(domain.low, domain.high);
        double worst = 0;  // in units of the bound
        int checked = 0;
        for (int i = 0; i < 60000; ++i) {
            double x = argument(random);
            if (i % 3 == 0) {
                const double edge = domain.function == ExtendedFunction::logarithm
                                        ? std::ldexp(1 + static_cast<double>(random() % 129) / 128,
                                                     static_cast<int>(random() % 61) - 30)
                                        : (std::floor(x * 128) + 0.5) / 128;
                x = std::nextafter(edge, (random() & 1) ? 10.0 : -10.0);
            }
            Extended value;
            double bound;
            if (!fast_evaluation(domain.function, x, &value, &bound)) continue;
            const Quadruple exact = quadruple_value(domain.function, x);
            if (absolute(exact) < static_cast<Quadruple>(0x1p-10)) continue;
            const Quadruple error = absolute(static_cast<Quadruple>(value.hi) +
                                             static_cast<Quadruple>(value.lo) - exact);
            worst = std::max(worst, static_cast<double>(error / bound));
            checked += 1;
        }
        std::printf("%s: largest error %.3f of the bound 2^%d over %d points\n", domain.name, worst,
                    static_cast<int>(std::log2(bound_of(domain.function))), checked);
        EXPECT_LE(worst, 1.0) << domain.name;
        EXPECT_GT(checked, 40000) << domain.name;
    }
}

#endif

#if WHET_X87_AVAILABLE
// ---------------------------------------------------------------------------
// Against the x87 unit, which rounds every add, multiply and divide once to
// double at 53-bit precision control.

Extended to_extended(long double x)
{
    const double hi = static_cast<double>(x);
    return {hi, static_cast<double>(x - hi)};
}

long double x87_add(long double a, long double b)
{
    long double r;
    asm("faddp" : "=t"(r) : "0"(a), "u"(b) : "st(1)");
    return r;
}

long double x87_multiply(long double a, long double b)
{
    long double r;
    asm("fmulp" : "=t"(r) : "0"(a), "u"(b) : "st(1)");
    return r;
}

long double x87_divide(long double a, long double b)
{
    long double r;
    asm("fdivrp" : "=t"(r) : "0"(b), "u"(a) : "st(1)");  // st(1) / st, popped
    return r;
}

// A random 64-bit significand in [1, 2), half of them placed just at, above
// or below a point halfway between two doubles.
long double random_extended(std::mt19937_64& random)
{
    uint64_t significand = random() | (1ull << 63);
    switch (random() % 6) {
    case 0:
        significand = (significand & ~0x7FFull) | 0x400;
        break;  // on a double's halfway point
    case 1:
        significand = (significand & ~0x7FFull) | 0x401;
        break;
    case 2:
        significand = (significand & ~0x7FFull) | 0x3FF;
        break;
    default:
        break;
    }
    return std::ldexp(static_cast<long double>(significand), -63);
}

TEST(PortableExtended, ConsumingStepsEqualTheX87s)
{
    std::mt19937_64 random(14);
    int differences = 0;
    for (int i = 0; i < 200000; ++i) {
        const long double a = random_extended(random) * ((random() & 1) ? -1 : 1);
        const long double b =
            std::ldexp(random_extended(random), static_cast<int>(random() % 9) - 4);
        double d = static_cast<double>(random_extended(random) * 4);
        if (random() % 8 == 0) d = 2.0;
        const uint16_t saved = x87_enter_double_precision();
        const double sum = static_cast<double>(x87_add(a, b));
        const double product = static_cast<double>(x87_multiply(d, a));
        const double quotient = static_cast<double>(x87_divide(a, d));
        x87_leave_double_precision(saved);
        differences += add_rounded(to_extended(a), to_extended(b)) != sum;
        differences += multiply_rounded(d, to_extended(a)) != product;
        differences += divide_rounded(to_extended(a), d) != quotient;
    }
    EXPECT_EQ(differences, 0);
}

#if defined(WHET_HAVE_QUADMATH)
// ---------------------------------------------------------------------------
// Each x87 function value, and the portable one, against the quadruple-
// precision value rounded to 64 bits; and the loops' results of both paths.

long double x87_function(int which, double x)
{
    long double r;
    switch (which) {
    case 0:
        asm("fsincos\n\tfstp %%st(0)" : "=t"(r) : "0"(static_cast<long double>(x)));
        break;
    case 5:
        asm("fsincos\n\tfstp %%st(1)" : "=t"(r) : "0"(static_cast<long double>(x)));
        break;
    case 1:
        asm("fcos" : "=t"(r) : "0"(static_cast<long double>(x)));
        break;
    case 2:
        asm("fld1\n\tfpatan" : "=t"(r) : "0"(static_cast<long double>(x)));
        break;
    case 3:
        asm("fldln2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(static_cast<long double>(x)));
        break;
    default:
        asm("f2xm1" : "=t"(r) : "0"(static_cast<long double>(x)));
        break;
    }
    return r;
}

long double portable_function(int which, double x)
{
    Extended s, c;
    switch (which) {
    case 0:
        extended_sin_cos(x, &s, &c);
        break;
    case 1:
        s = extended_cos(x);
        break;
    case 5:
        extended_sin_cos(x, &c, &s);
        break;
    case 2:
        s = extended_atan(x);
        break;
    case 3:
        s = extended_ln(x);
        break;
    default:
        s = extended_exp2_minus_one(x);
        break;
    }
    return static_cast<long double>(s.hi) + s.lo;
}

// The functions of x87_function and portable_function, by their number.
const ExtendedFunction numbered_functions[6] = {ExtendedFunction::sine,
                                                ExtendedFunction::cosine,
                                                ExtendedFunction::arctangent,
                                                ExtendedFunction::logarithm,
                                                ExtendedFunction::power_of_two_minus_one,
                                                ExtendedFunction::cosine};

// The quadruple-precision value rounded to 64 bits, or nothing (returns
// false) where it lies too near a halfway point to say.
bool correctly_rounded(int which, double x, long double* out)
{
    const __float128 q = quadruple_value(numbered_functions[which], x);
    const long double r = static_cast<long double>(q);
    const __float128 error = fabsq(q - static_cast<__float128>(r));
    const __float128 spacing = fabsq(static_cast<__float128>(nextafterl(r, 2 * r + 1) - r));
    if (fabsq(error - spacing / 2) < spacing * static_cast<__float128>(0x1p-40)) return false;
    *out = r;
    return true;
}

const char* function_names[6] = {"sin", "cos", "atan", "ln", "2^x-1", "cos"};

TEST(PortableExtended, FunctionValuesAreCorrectlyRoundedTo64Bits)
{
    std::mt19937_64 random(64);
    const double ranges[6][2] = {{-4, 4}, {-4, 4}, {-20, 20}, {0x1p-20, 16}, {-1, 1}, {-4, 4}};
    int wrong = 0;
    for (int which = 0; which < 6; ++which) {
        std::uniform_real_distribution<double> argument(ranges[which][0], ranges[which][1]);
        for (int i = 0; i < 20000; ++i) {
            const double x = argument(random);
            long double expected;
            if (!correctly_rounded(which, x, &expected)) continue;
            if (portable_function(which, x) != expected) {
                if (++wrong < 10)
                    ADD_FAILURE() << function_names[which] << std::hexfloat << " at " << x << ": "
                                  << portable_function(which, x) << " instead of " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The loops' iterations replayed with the consuming steps above and function
// values from one source: the x87's instructions, or quadruple precision
// rounded to 64 bits (the correctly rounded values).
enum class Values { x87, correctly_rounded };

Extended value_of(Values source, int which, double x, bool* undecided)
{
    long double v;
    if (source == Values::x87) {
        v = x87_function(which, x);
    } else if (!correctly_rounded(which, x, &v)) {
        *undecided = true;
        v = x87_function(which, x);
    }
    return to_extended(v);
}

double replay_n5_statement(Values source, double g, double a, double b, double factor,
                           bool* undecided)
{
    const double den =
        add_rounded(value_of(source, 1, a + b, undecided), value_of(source, 1, a - b, undecided)) -
        1.0;
    const double num = multiply_rounded(multiply_rounded(2.0, value_of(source, 0, g, undecided)),
                                        value_of(source, 5, g, undecided));
    return multiply_rounded(factor, value_of(source, 2, num / den, undecided));
}

double replay_n8_iteration(Values source, double level, bool* undecided)
{
    const double v = divide_rounded(value_of(source, 3, level, undecided), 0.50000025) * 0.5;
    const double w = multiply_rounded(v, extended_log2e());
    const double i = std::trunc(w);
    return std::ldexp(add_rounded({1.0, 0.0}, value_of(source, 4, w - i, undecided)),
                      static_cast<int>(i));
}

// One iteration at a time from the x87's state. Where the paths part, the
// replay with the x87's values must give the x87's result and the replay with
// the correctly rounded values the portable one: the x87's function values
// are the ones not correctly rounded.
struct PathComparison {
    int iterations = 0;
    int differing = 0;
    int explained = 0;
};

PathComparison compare_n5(int passes)
{
    PathComparison comparison;
    double a = 0.5, b = 0.5, factor = 0.49999975;
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 0; i < 3199; ++i) {
            double xa = a, xb = b, pa = a, pb = b;
            const uint16_t saved = x87_enter_double_precision();
            n5_iterations_x87(xa, xb, factor, 2.0, 1);
            x87_leave_double_precision(saved);
            n5_iterations_portable(pa, pb, factor, 2.0, 1);
            comparison.iterations += 1;
            if (xa != pa || xb != pb) {
                comparison.differing += 1;
                bool undecided = false;
                const double ra = replay_n5_statement(Values::x87, a, a, b, factor, &undecided);
                const double rb = replay_n5_statement(Values::x87, b, ra, b, factor, &undecided);
                const double ca =
                    replay_n5_statement(Values::correctly_rounded, a, a, b, factor, &undecided);
                const double cb =
                    replay_n5_statement(Values::correctly_rounded, b, ca, b, factor, &undecided);
                if (!undecided && ra == xa && rb == xb && ca == pa && cb == pb)
                    comparison.explained += 1;
            }
            a = xa;
            b = xb;
        }
        factor = 1.0 - factor;
    }
    return comparison;
}

PathComparison compare_n8(int passes)
{
    PathComparison comparison;
    double level = 0.75;
    for (int i = 0; i < 9300 * passes; ++i) {
        double x = level, p = level;
        const uint16_t saved = x87_enter_double_precision();
        n8_iterations_x87(x, 0.50000025, 1);
        x87_leave_double_precision(saved);
        n8_iterations_portable(p, 0.50000025, 1);
        comparison.iterations += 1;
        if (x != p) {
            comparison.differing += 1;
            bool undecided = false;
            if (replay_n8_iteration(Values::x87, level, &undecided) == x &&
                replay_n8_iteration(Values::correctly_rounded, level, &undecided) == p &&
                !undecided)
                comparison.explained += 1;
        }
        level = x;
    }
    return comparison;
}

TEST(PortableExtended, N5AndN8AgreeWithTheX87OrTheX87IsTheOneMisrounded)
{
    const uint64_t first_attempt_n5 = 0x3FDFF018E4FF0181, first_attempt_n8 = 0x3FE80834921C559F;
    for (int passes = 1; passes <= 3; ++passes) {
        double xa = 0.5, xb = 0.5, pa = 0.5, pb = 0.5, factor = 0.49999975;
        double xl = 0.75, pl = 0.75;
        for (int pass = 0; pass < passes; ++pass) {
            const uint16_t saved = x87_enter_double_precision();
            n5_iterations_x87(xa, xb, factor, 2.0, 3199);
            n8_iterations_x87(xl, 0.50000025, 9300);
            x87_leave_double_precision(saved);
            n5_iterations_portable(pa, pb, factor, 2.0, 3199);
            n8_iterations_portable(pl, 0.50000025, 9300);
            factor = 1.0 - factor;
        }
        if (passes == 1) {
            EXPECT_EQ(to_bits(pb), first_attempt_n5);
            EXPECT_EQ(to_bits(pl), first_attempt_n8);
        }
        const PathComparison n5 = compare_n5(passes), n8 = compare_n8(passes);
        std::printf(
            "%d passes: N5 x87 %a, portable %a; N8 x87 %a, portable %a\n"
            "  one iteration at a time from the x87's state: N5 %d of %d iterations differ, "
            "N8 %d of %d, each with an x87 function value not correctly rounded: %d and %d\n",
            passes, xb, pb, xl, pl, n5.differing, n5.iterations, n8.differing, n8.iterations,
            n5.explained, n8.explained);
        EXPECT_EQ(n5.differing, n5.explained);
        EXPECT_EQ(n8.differing, n8.explained);
        // Where the results differ, the step-by-step comparison above accounts for it.
        EXPECT_TRUE(xb == pb || n5.differing > 0);
        EXPECT_TRUE(xl == pl || n8.differing > 0);
    }
}
#endif
#endif

}  // namespace
