#include "bootstrap.h"

#include "median_interval.h"
#include "numbers.h"
#include "rank_test.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace whetstone {

namespace {

double ratio_of_medians(const std::vector<double>& baseline, const std::vector<double>& other)
{
    const double base = median(baseline);
    return base > 0 ? median(other) / base : not_a_number;
}

// numpy.percentile's default (linear) method on sorted values, q in [0, 1],
// with numpy's way of interpolating from the nearer end.
double percentile_of_sorted(const std::vector<double>& sorted, double q)
{
    const double h = q * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(h));
    if (below + 1 >= sorted.size()) return sorted.back();
    const double t = h - static_cast<double>(below);
    const double a = sorted[below], b = sorted[below + 1];
    return t >= 0.5 ? b - (b - a) * (1 - t) : a + t * (b - a);
}

// The median of the sorted values with the one at `left_out` removed.
double median_without(const std::vector<double>& sorted, size_t left_out)
{
    const size_t m = sorted.size() - 1;
    auto at = [&](size_t j) { return sorted[j < left_out ? j : j + 1]; };
    return m % 2 ? at(m / 2) : (at(m / 2 - 1) + at(m / 2)) / 2;
}

// The BCa acceleration: leave out one value of one sample at a time. Only a
// value's place in the sorted sample matters, so each left-out median takes
// a constant time. A side whose left-out ratios are all exactly equal adds
// nothing; NaN when that is so of both.
double jackknife_acceleration(const std::vector<double>& baseline, const std::vector<double>& other)
{
    std::vector<double> sorted[2] = {baseline, other};
    for (std::vector<double>& side : sorted) std::sort(side.begin(), side.end());
    const double medians[2] = {median(baseline), median(other)};
    double cubes = 0, squares = 0;
    for (int side = 0; side < 2; ++side) {
        const std::vector<double>& sample = sorted[side];
        const double n = static_cast<double>(sample.size());
        std::vector<double> left_out_ratios;
        left_out_ratios.reserve(sample.size());
        for (size_t i = 0; i < sample.size(); ++i) {
            const double rest = median_without(sample, i);
            left_out_ratios.push_back(side == 0
                                          ? (rest > 0 ? medians[1] / rest : not_a_number)
                                          : (medians[0] > 0 ? rest / medians[0] : not_a_number));
        }
        const bool all_equal = std::all_of(left_out_ratios.begin(), left_out_ratios.end(),
                                           [&](double r) { return r == left_out_ratios[0]; });
        if (all_equal) continue;
        const double mean =
            std::accumulate(left_out_ratios.begin(), left_out_ratios.end(), 0.0) / n;
        double side_cubes = 0, side_squares = 0;
        for (double r : left_out_ratios) {
            const double u = (n - 1) * (mean - r);
            side_cubes += u * u * u;
            side_squares += u * u;
        }
        cubes += side_cubes / (n * n * n);
        squares += side_squares / (n * n);
    }
    if (squares == 0) return not_a_number;
    return cubes / (6 * std::pow(squares, 1.5));
}

// A number in (0, 1) from the engine's top 53 bits.
template <class Engine>
double unit_uniform(Engine& engine)
{
    return (static_cast<double>(engine() >> 11) + 0.5) / 9007199254740992.0;
}

// Gamma(shape, 1), shape >= 1: Marsaglia and Tsang's method, its normal
// numbers by Box and Muller, so that every standard library draws the same.
template <class Engine>
double gamma_draw(Engine& engine, double shape)
{
    const double d = shape - 1.0 / 3, c = 1 / std::sqrt(9 * d);
    const double two_pi = 2 * std::acos(-1.0);
    for (;;) {
        const double x = std::sqrt(-2 * std::log(unit_uniform(engine))) *
                         std::cos(two_pi * unit_uniform(engine));
        double v = 1 + c * x;
        if (v <= 0) continue;
        v = v * v * v;
        const double u = unit_uniform(engine);
        if (std::log(u) < x * x / 2 + d - d * v + d * std::log(v)) return d * v;
    }
}

// The median of a resample (with replacement) of the values, which must be
// sorted when there are more than direct_resampling_limit of them.
template <class Engine>
double resampled_median(Engine& engine, const std::vector<double>& sorted,
                        std::vector<double>& draw)
{
    const size_t n = sorted.size();
    if (n <= direct_resampling_limit) {
        for (double& v : draw) v = sorted[static_cast<size_t>(uniform_index(engine, n))];
        return median(draw);
    }
    const double dn = static_cast<double>(n);
    auto value_at = [&](double u) { return sorted[std::min(n - 1, static_cast<size_t>(u * dn))]; };
    const size_t k = (n + 1) / 2;  // the median's rank, or the lower middle one
    const double g1 = gamma_draw(engine, static_cast<double>(k));
    const double g2 = gamma_draw(engine, static_cast<double>(n + 1 - k));
    const double u = g1 / (g1 + g2);
    if (n % 2) return value_at(u);
    const double next =
        u + (1 - u) * (1 - std::pow(unit_uniform(engine), 1 / (dn - static_cast<double>(k))));
    return (value_at(u) + value_at(next)) / 2;
}

}  // namespace

std::vector<double> bootstrap_median_ratios(const std::vector<double>& baseline,
                                            const std::vector<double>& other, int resamples,
                                            std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::vector<double> ratios, baseline_draw(baseline.size()), other_draw(other.size());
    // Drawing from sorted values draws the same multiset as from the values
    // in their order, only the indices differ: the direct path keeps the
    // order given, so that its draws stay those of earlier versions.
    std::vector<double> base_sorted = baseline, other_sorted = other;
    if (baseline.size() > direct_resampling_limit)
        std::sort(base_sorted.begin(), base_sorted.end());
    if (other.size() > direct_resampling_limit) std::sort(other_sorted.begin(), other_sorted.end());
    ratios.reserve(static_cast<size_t>(std::max(resamples, 0)));
    for (int r = 0; r < resamples; ++r) {
        const double base = resampled_median(engine, base_sorted, baseline_draw);
        const double top = resampled_median(engine, other_sorted, other_draw);
        ratios.push_back(base > 0 ? top / base : not_a_number);
    }
    return ratios;
}

RatioInterval median_ratio_interval(const std::vector<double>& baseline,
                                    const std::vector<double>& other, int resamples,
                                    std::uint64_t seed)
{
    RatioInterval result;
    result.baseline_runs = static_cast<int>(baseline.size());
    result.other_runs = static_cast<int>(other.size());
    result.ratio =
        baseline.empty() || other.empty() ? not_a_number : ratio_of_medians(baseline, other);
    result.low = result.high = not_a_number;
    const bool usable = baseline.size() >= 2 && other.size() >= 2 && all_finite(baseline) &&
                        all_finite(other) && resamples > 0 &&
                        *std::min_element(baseline.begin(), baseline.end()) > 0 &&
                        *std::min_element(other.begin(), other.end()) >= 0;
    if (!usable) return result;

    std::vector<double> ratios = bootstrap_median_ratios(baseline, other, resamples, seed);
    std::sort(ratios.begin(), ratios.end());
    const double count = static_cast<double>(ratios.size());
    const double less = static_cast<double>(
        std::lower_bound(ratios.begin(), ratios.end(), result.ratio) - ratios.begin());
    const double not_greater = static_cast<double>(
        std::upper_bound(ratios.begin(), ratios.end(), result.ratio) - ratios.begin());
    const double bias = normal_quantile((less + not_greater) / (2 * count));
    const double acceleration = jackknife_acceleration(baseline, other);
    const double z_low = normal_quantile(tail_share);
    const double low_shift = bias + z_low, high_shift = bias - z_low;
    double low_level = normal_cdf(bias + low_shift / (1 - acceleration * low_shift));
    double high_level = normal_cdf(bias + high_shift / (1 - acceleration * high_shift));
    result.bca = std::isfinite(low_level) && std::isfinite(high_level);
    if (!result.bca) {
        low_level = tail_share;
        high_level = 1 - tail_share;
    }
    result.low = percentile_of_sorted(ratios, low_level);
    result.high = percentile_of_sorted(ratios, high_level);
    result.has_interval = true;
    return result;
}

double geometric_mean(const std::vector<double>& ratios)
{
    if (ratios.empty()) return not_a_number;
    double log_sum = 0;
    for (double r : ratios) {
        if (!(std::isfinite(r) && r > 0)) return not_a_number;
        log_sum += std::log(r);
    }
    return std::exp(log_sum / static_cast<double>(ratios.size()));
}

}  // namespace whetstone
