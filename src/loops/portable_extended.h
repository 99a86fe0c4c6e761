// Extended precision without the x87: the sine, cosine, arctangent, natural
// logarithm and 2^f - 1 of loops N5 and N8 correctly rounded to a 64-bit
// significand, and the arithmetic steps that consume them rounded once to
// double, as the x87 unit at 53-bit precision control does.
//
// Each function is evaluated in double-double arithmetic (about 104 correct
// bits, from error-free products with fma and error-free sums) and its value
// then rounded to a 64-bit significand, to nearest, ties to even. A consuming
// step (a sum, product or quotient with a double) is rounded once to double
// from its exact result: an approximation decides wherever the exact result
// is not within 2^-96 of a halfway point between two doubles, and the sign of
// an exact sum of error-free terms decides the rest.
#pragma once

#include <cstdint>

namespace whetstone {

// A value held as the unevaluated sum hi + lo of two doubles, hi being the
// sum rounded to double. The functions below return values whose sum has a
// 64-bit significand.
struct Extended {
    double hi;
    double lo;
};

// hi + lo rounded to a 64-bit significand.
Extended round_to_extended(double hi, double lo);

// For |x| <= 2^20 (beyond that, the double functions of the C library).
void extended_sin_cos(double x, Extended* sine, Extended* cosine);
Extended extended_cos(double x);
Extended extended_atan(double x);
// For x > 0; zero, negative and non-finite x give the C library's log.
Extended extended_ln(double x);
// 2^x - 1 for |x| <= 1, the domain of the x87's f2xm1.
Extended extended_exp2_minus_one(double x);
// log2(e) rounded to a 64-bit significand.
Extended extended_log2e();

// The fast evaluations before their rounding to 64 bits, for the tests: the
// approximation of sin, cos, atan, ln or 2^x - 1 at x and the absolute bound
// on its error that the rounding relies on (for results of magnitude 2^-10
// or more); false outside the evaluation's domain.
enum class ExtendedFunction { sine, cosine, arctangent, logarithm, power_of_two_minus_one };
bool fast_evaluation(ExtendedFunction function, double x, Extended* value, double* bound);

// The consuming steps, each rounded once to double from its exact result.
double add_rounded(Extended a, Extended b);
double multiply_rounded(double factor, Extended x);
double divide_rounded(Extended x, double divisor);

// The N5 and N8 iterations of extended_kernels.h on this path.
void n5_iterations_portable(double& angle_a, double& angle_b, double factor, double divisor,
                            int32_t count);
void n8_iterations_portable(double& level, double factor_high, int32_t count);

}  // namespace whetstone
