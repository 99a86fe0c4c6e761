// The two-sided Mann-Whitney U test and the standard normal distribution it
// and the bootstrap lean on. Plain functions over numbers.
#pragma once

#include <vector>

namespace whetstone {

// The two-sided Mann-Whitney U test. Exact where affordable: the p-value
// from the permutation distribution of the rank sum over every way of
// splitting the pooled values into groups of the two sizes, tied values
// sharing their average rank (scipy.stats.permutation_test with the U
// statistic and every permutation; without ties the same as
// scipy.stats.mannwhitneyu's 'exact'), twice the smaller tail and at most 1.
// Affordable while values x smaller side x largest doubled rank sum stays
// below exact_test_work_limit (up to about 50 runs a side). Otherwise the
// normal approximation with the tie correction of the variance and the
// continuity correction (mannwhitneyu's 'asymptotic'). `u` is U of the
// baseline: the number of pairs in which the baseline's value is the
// greater, ties counting one half. NaN p when a sample is empty or holds a
// value that is not a finite number.
const double exact_test_work_limit = 4e7;
struct MannWhitney {
    double u = 0;
    double p = 0;
    bool exact = false;
};
MannWhitney mann_whitney_u(const std::vector<double>& baseline, const std::vector<double>& other);

// The distribution-free interval of a ratio that goes with the rank test:
// of every ratio other[j] / baseline[i], the k-th smallest and the k-th
// largest, k the largest count with P(U < k) <= tail under the exact
// distribution of U without ties. It covers the true ratio with probability
// at least 1 - 2 tail whenever the other runs are the baseline's scaled by
// it, at any number of runs (Hodges and Lehmann; Bauer 1972), where a
// bootstrap falls short at a few runs a side. `has_interval` false when no
// k reaches that (3 runs against 3: P(U = 0) is 0.05), when a value is not
// above 0 or not finite, or when the sides' sizes multiply to more than
// exact_interval_pairs_limit.
const double exact_interval_pairs_limit = 10000;
struct ExactRatioInterval {
    double low = 0;
    double high = 0;
    bool has_interval = false;
    double coverage = 0;  // 1 - 2 P(U < k), at least 1 - 2 tail
};
ExactRatioInterval exact_ratio_interval(const std::vector<double>& baseline,
                                        const std::vector<double>& other, double tail = 0.025);

// The standard normal distribution's upper tail P(Z > z), its distribution
// function P(Z <= z) and its quantile (the z with P(Z <= z) = p; minus and
// plus infinity at 0 and 1).
double normal_upper_tail(double z);
double normal_cdf(double z);
double normal_quantile(double p);

}  // namespace whetstone
