// Whether two sets of runs really differ: the median with a distribution-free
// confidence interval, the ratio of two medians with a bootstrap interval,
// the Mann-Whitney U test, the verdict in words and the slowdown gate.
// Plain functions over samples of one figure; nothing here reads or writes.
//
// Every figure compared is a rate, where higher is better: a ratio above 1
// (other over baseline) means the other runs were faster.
#pragma once

#include "../output/median_interval.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// A difference counts only when the test's p-value is below this.
const double p_value_limit = 0.05;
// Below this many runs on either side the verdict and the gate do not test.
const int minimum_runs_for_test = 3;
const double default_threshold_pct = 1.0;

// median(other) / median(baseline) and its 95 % BCa bootstrap interval:
// `resamples` times, each sample is resampled on its own with replacement
// (baseline's indices first, then other's, drawn from std::mt19937_64 seeded
// with `seed`), the bias correction comes from where the ratio falls in the
// resampled ratios, and the acceleration from leaving out one value of one
// sample at a time. As scipy.stats.bootstrap with its defaults (BCa, 9999
// resamples) for two independent samples.
//
// A sample of more than direct_resampling_limit values is not resampled value
// by value: its resample's median is drawn from the same distribution
// directly. The k-th smallest of n values drawn with replacement from the
// sorted values x is x[floor(n U)], U the k-th smallest of n uniform numbers,
// which is Beta(k, n+1-k); the (k+1)-th adds to U the least of n-k uniform
// numbers on (U, 1). So a resample costs the same whatever the size.
//
// The interval needs at least 2 finite values on each side, baseline values
// above 0 and other values not below 0; otherwise low and high are NaN. The
// ratio itself is NaN unless the baseline's median is above 0. When every
// resampled ratio is the same, the interval is that value. The acceleration
// is undefined when on both sides every left-out ratio is the same, decided
// by comparing them exactly (a mean taken of equal values can leave rounding
// noise that would pass for an acceleration of +/-1/(6 sqrt(n))); then, or
// when the BCa levels cannot be computed, the plain percentile interval is
// given and `bca` is false.
const size_t direct_resampling_limit = 100;
const int bootstrap_resamples = 9999;
const std::uint64_t bootstrap_seed = 22;
struct RatioInterval {
    double ratio = 0;
    double low = 0;
    double high = 0;
    bool has_interval = false;
    bool bca = false;
    int baseline_runs = 0;
    int other_runs = 0;
};
RatioInterval median_ratio_interval(const std::vector<double>& baseline,
                                    const std::vector<double>& other,
                                    int resamples = bootstrap_resamples,
                                    std::uint64_t seed = bootstrap_seed);

// The resampled ratios median_ratio_interval draws its interval from, in the
// order drawn (for checking the interval against an independent reference).
std::vector<double> bootstrap_median_ratios(const std::vector<double>& baseline,
                                            const std::vector<double>& other,
                                            int resamples = bootstrap_resamples,
                                            std::uint64_t seed = bootstrap_seed);

// An index in [0, n) from `engine`, every index equally likely: draws below
// 2^64 mod n are discarded, the rest taken modulo n. Unlike
// std::uniform_int_distribution it gives the same indices with every
// standard library.
template <class Engine>
std::uint64_t uniform_index(Engine& engine, std::uint64_t n)
{
    const std::uint64_t discard_below = (0 - n) % n;  // 2^64 mod n
    for (;;) {
        const std::uint64_t x = engine();
        if (x >= discard_below) return x % n;
    }
}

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

// The standard normal distribution's upper tail P(Z > z) and its quantile
// (the z with P(Z <= z) = p; minus and plus infinity at 0 and 1).
double normal_upper_tail(double z);
double normal_quantile(double p);

enum class Verdict { faster, slower, no_clear_difference, too_few_runs };
// "faster", "slower", "no clear difference", "too few runs for a test".
const char* verdict_text(Verdict verdict);

// Everything between a baseline and another set of runs of one figure.
struct SampleComparison {
    MedianInterval baseline;
    MedianInterval other;
    RatioInterval ratio;
    MannWhitney test;
    // The step of the values as the reports print them (0.1 for "19.1"); 0
    // when every value has its full precision (JSON). A difference of the
    // medians smaller than this is no difference.
    double resolution = 0;
    // The p-value adjusted for the family of figures (Holm); NaN for the
    // primary figure, judged on its own p.
    double p_adjusted = std::numeric_limits<double>::quiet_NaN();
    // Not judged because the primary figure shows no clear difference (the
    // family is tested only after it): the verdict is no clear difference.
    bool gated = false;
    Verdict verdict = Verdict::too_few_runs;
};
// The p-value the verdict uses: the adjusted one where there is one.
double judged_p(const SampleComparison& comparison);

// Too few runs when a side has fewer than minimum_runs_for_test. No clear
// difference when gated, when there is no interval, the interval contains 1, the judged
// p >= 0.05, the change |ratio - 1| is below `threshold_pct` per cent, or the
// medians differ by less than the resolution. Otherwise faster above 1 and
// slower below.
Verdict decide(const SampleComparison& comparison, double threshold_pct = default_threshold_pct);
// The same rule for a ratio and a test alone (full precision, primary).
Verdict decide(const RatioInterval& ratio, const MannWhitney& test,
               double threshold_pct = default_threshold_pct);

// `resolution` above 0: each value is first rounded to that step as a report
// prints it (a value of full precision compared with printed ones).
SampleComparison compare_samples(const std::vector<double>& baseline,
                                 const std::vector<double>& other,
                                 double threshold_pct = default_threshold_pct,
                                 double resolution = 0);

// Whether the comparison can be judged at all: runs enough on each side, an
// interval of the ratio and a p-value (no missing or non-finite value).
bool can_be_judged(const SampleComparison& comparison);
// Why not, in a few words ("too few runs for a test (2 and 3; at least 3 on
// each side)", "a run has no value"...); "" when it can.
std::string why_not_judged(const SampleComparison& comparison);

// --fail-if-slower PCT, by the verdict's own rule: fails when the verdict is
// "slower" and even the upper bound of the ratio's 95 % interval is below
// 1 - PCT/100, so the table never says "no clear difference" of a failing
// gate. Not judged when the comparison cannot be judged.
enum class GateOutcome { pass, fail, not_judged };
struct GateResult {
    GateOutcome outcome = GateOutcome::not_judged;
    std::string reason;  // one line, without its newline
};
GateResult slowdown_gate(const SampleComparison& comparison, double pct, const std::string& figure);

// `value` with at least `least_decimals` decimals and as many more (up to
// 10) as it takes for the text to fall on the same side of each of `limits`
// as the value itself: 1.00996 beside a limit of 1.01 is "1.00996", not
// "1.010".
std::string decimals_beside(double value, const std::vector<double>& limits, int least_decimals);

// exp(mean(log r)) of the ratios; NaN when there are none or one is not a
// finite number above 0.
double geometric_mean(const std::vector<double>& ratios);
