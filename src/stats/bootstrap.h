// The ratio of two medians with its bootstrap interval, and the geometric
// mean of ratios. Plain functions over numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace whetstone {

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

// exp(mean(log r)) of the ratios; NaN when there are none or one is not a
// finite number above 0.
double geometric_mean(const std::vector<double>& ratios);

}  // namespace whetstone
