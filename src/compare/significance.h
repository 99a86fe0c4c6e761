// Whether two sets of runs really differ: the median with a distribution-free
// confidence interval, the ratio of two medians with a bootstrap interval,
// the Mann-Whitney U test, the verdict in words and the slowdown gate.
// Plain functions over samples of one figure; nothing here reads or writes.
//
// Every figure compared is a rate, where higher is better: a ratio above 1
// (other over baseline) means the other runs were faster.
#pragma once

#include "../output/median_interval.h"

#include <cstdint>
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
// The interval needs at least 2 finite values on each side, baseline values
// above 0 and other values not below 0; otherwise low and high are NaN. The
// ratio itself is NaN unless the baseline's median is above 0. When every
// resampled ratio is the same, the interval is that value; when the BCa
// correction cannot be computed (the jackknife values all equal), the plain
// percentile interval is given and `bca` is false.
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

// The two-sided Mann-Whitney U test, as scipy.stats.mannwhitneyu with
// method='auto': the exact distribution of U when a side has at most 8
// values and no value occurs twice (in both samples together); otherwise the
// normal approximation with the tie correction of the variance and the
// continuity correction. `u` is U of the baseline: the number of pairs in
// which the baseline's value is the greater, ties counting one half. NaN p
// when a sample is empty or holds a value that is not a finite number.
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

// Too few runs when a side has fewer than minimum_runs_for_test. No clear
// difference when there is no interval, the interval contains 1, p >= 0.05,
// or the change |ratio - 1| is below `threshold_pct` per cent. Otherwise
// faster above 1 and slower below.
Verdict decide(const RatioInterval& ratio, const MannWhitney& test,
               double threshold_pct = default_threshold_pct);

// Everything between a baseline and another set of runs of one figure.
struct SampleComparison {
    MedianInterval baseline;
    MedianInterval other;
    RatioInterval ratio;
    MannWhitney test;
    Verdict verdict = Verdict::too_few_runs;
};
SampleComparison compare_samples(const std::vector<double>& baseline,
                                 const std::vector<double>& other,
                                 double threshold_pct = default_threshold_pct);

// --fail-if-slower PCT: fails when the upper bound of the ratio's interval
// is below 1 - PCT/100, that is when even the most favourable reading of the
// runs is slower than allowed. Not tested with too few runs or no interval.
enum class GateOutcome { pass, fail, not_tested };
struct GateResult {
    GateOutcome outcome = GateOutcome::not_tested;
    std::string reason;  // one line, without its newline
};
GateResult slowdown_gate(const RatioInterval& ratio, double pct, const std::string& figure);

// exp(mean(log r)) of the ratios; NaN when there are none or one is not a
// finite number above 0.
double geometric_mean(const std::vector<double>& ratios);
