// The Wilcoxon signed-rank test of paired differences, with the
// Hodges-Lehmann estimate of their centre and its distribution-free
// confidence interval. Plain functions over numbers.
#pragma once

#include <vector>

namespace whetstone {

// Exact up to this many non-zero differences (the distribution of the
// signed-rank sum is counted over every assignment of signs); above it the
// normal approximation.
const int signed_rank_exact_limit = 100;
// The Walsh averages (each pair's mean, each difference with itself
// included) are sorted for the interval up to this many differences; above it
// there is no interval.
const int walsh_average_limit = 2000;

struct SignedRank {
    int count = 0;  // differences given
    int zeros = 0;  // of them, exactly 0: left out of the test (Wilcoxon's rule)
    // The sum of the ranks of |d| of the positive differences (ties sharing
    // their average rank), and the smaller of it and the negative ones' sum.
    double positive_sum = 0;
    double statistic = 0;
    double p = 0;        // two-sided
    bool exact = false;  // counted exactly; false: normal approximation
    // The median of the Walsh averages of every difference (zeros included).
    double estimate = 0;
    // The interval between the k-th smallest and the k-th largest Walsh
    // averages, k the largest with 2 P(T <= k - 1) <= 0.05 under the null
    // distribution of the signed-rank sum T of `count` untied differences:
    // exactly the shifts t for which the test of d - t gives p > 0.05. Fewer
    // than 6 differences cannot reach 95 %: has_interval is false and low and
    // high are the least and greatest Walsh averages.
    double low = 0;
    double high = 0;
    bool has_interval = false;
    double coverage = 0;  // 1 - 2 P(T <= k - 1) of the interval given
};

// NaN p, estimate and bounds when there is no difference or one is not a
// finite number; p is 1 when every difference is 0.
SignedRank signed_rank_test(const std::vector<double>& differences);

// The median of the slopes between every two values (Theil-Sen) of `series`
// against its index: the typical change from one value to the next. NaN for
// fewer than 2 values or a value that is not finite.
double theil_sen_slope(const std::vector<double>& series);

}  // namespace whetstone
