#include "significance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>

namespace {

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
// Each tail of a 95 % interval: (1 - 0.95) / 2 in floating point, as scipy has it.
const double tail_share = (1 - confidence_level) / 2;

bool all_finite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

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

// The BCa acceleration: leave out one value of one sample at a time.
// NaN when every left-out ratio is the same.
double jackknife_acceleration(const std::vector<double>& baseline, const std::vector<double>& other)
{
    double cubes = 0, squares = 0;
    for (int side = 0; side < 2; ++side) {
        const std::vector<double>& sample = side == 0 ? baseline : other;
        const double n = static_cast<double>(sample.size());
        std::vector<double> left_out_ratios;
        for (size_t i = 0; i < sample.size(); ++i) {
            std::vector<double> rest = sample;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
            left_out_ratios.push_back(side == 0 ? ratio_of_medians(rest, other)
                                                : ratio_of_medians(baseline, rest));
        }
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
    return cubes / (6 * std::pow(squares, 1.5));
}

double normal_cdf(double z)
{
    return normal_upper_tail(-z);
}

// The exact two-sided p-value of U (at least half of m*n) for samples of m
// and n values without ties: the share of the C(m+n, m) orderings whose U is
// at least as large, doubled. The counts follow f(m, n, k) = f(m-1, n, k-n)
// + f(m, n-1, k), kept for every m' <= m while n' grows to n.
double exact_mann_whitney_p(int m, int n, double u)
{
    if (m > n) std::swap(m, n);  // the distribution is the same; fewer rows to keep
    const size_t top = static_cast<size_t>(m) * static_cast<size_t>(n);
    std::vector<std::vector<double>> counts(static_cast<size_t>(m) + 1,
                                            std::vector<double>(top + 1, 0.0));
    for (auto& row : counts) row[0] = 1;
    for (size_t columns = 1; columns <= static_cast<size_t>(n); ++columns)
        for (size_t rows = 1; rows <= static_cast<size_t>(m); ++rows)
            for (size_t k = top; k >= columns; --k)
                counts[rows][k] += counts[rows - 1][k - columns];
    const std::vector<double>& f = counts[static_cast<size_t>(m)];
    const double all = std::accumulate(f.begin(), f.end(), 0.0);
    const size_t from = static_cast<size_t>(std::ceil(u));
    const double tail =
        from > top ? 0.0
                   : std::accumulate(f.begin() + static_cast<std::ptrdiff_t>(from), f.end(), 0.0);
    return std::min(1.0, 2 * tail / all);
}

}  // namespace

std::vector<double> bootstrap_median_ratios(const std::vector<double>& baseline,
                                            const std::vector<double>& other, int resamples,
                                            std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::vector<double> ratios, baseline_draw(baseline.size()), other_draw(other.size());
    ratios.reserve(static_cast<size_t>(std::max(resamples, 0)));
    for (int r = 0; r < resamples; ++r) {
        for (double& v : baseline_draw) v = baseline[uniform_index(engine, baseline.size())];
        for (double& v : other_draw) v = other[uniform_index(engine, other.size())];
        ratios.push_back(ratio_of_medians(baseline_draw, other_draw));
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

MannWhitney mann_whitney_u(const std::vector<double>& baseline, const std::vector<double>& other)
{
    MannWhitney result;
    if (baseline.empty() || other.empty() || !all_finite(baseline) || !all_finite(other)) {
        result.u = result.p = not_a_number;
        return result;
    }
    const size_t n1 = baseline.size(), n2 = other.size(), n = n1 + n2;
    std::vector<double> values = baseline;
    values.insert(values.end(), other.begin(), other.end());
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return values[a] < values[b]; });

    // Average ranks; each run of t equal values adds t^3 - t to the tie term.
    std::vector<double> ranks(n);
    double tie_term = 0;
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && values[order[end]] == values[order[start]]) ++end;
        const double average_rank = (static_cast<double>(start + 1) + static_cast<double>(end)) / 2;
        for (size_t i = start; i < end; ++i) ranks[order[i]] = average_rank;
        const double t = static_cast<double>(end - start);
        tie_term += t * t * t - t;
        start = end;
    }
    const double d1 = static_cast<double>(n1), d2 = static_cast<double>(n2),
                 dn = static_cast<double>(n);
    const double rank_sum =
        std::accumulate(ranks.begin(), ranks.begin() + static_cast<std::ptrdiff_t>(n1), 0.0);
    result.u = rank_sum - d1 * (d1 + 1) / 2;
    const double larger_u = std::max(result.u, d1 * d2 - result.u);

    result.exact = (n1 <= 8 || n2 <= 8) && tie_term == 0;
    if (result.exact) {
        result.p = exact_mann_whitney_p(static_cast<int>(n1), static_cast<int>(n2), larger_u);
        return result;
    }
    const double spread = std::sqrt(d1 * d2 / 12 * ((dn + 1) - tie_term / (dn * (dn - 1))));
    const double z = (larger_u - d1 * d2 / 2 - 0.5) / spread;  // 0.5: continuity correction
    // All values equal: no spread, and nothing against the null hypothesis.
    result.p = spread > 0 ? std::min(1.0, 2 * normal_upper_tail(z)) : 1.0;
    return result;
}

double normal_upper_tail(double z)
{
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

double normal_quantile(double p)
{
    if (!(p >= 0 && p <= 1)) return not_a_number;
    if (p == 0) return -std::numeric_limits<double>::infinity();
    if (p == 1) return std::numeric_limits<double>::infinity();
    if (p == 0.5) return 0;
    // The lower tail's quantile: a rational start (error below 5e-4), then
    // Halley steps on P(Z <= x) = q, each about tripling the correct digits.
    const double q = p < 0.5 ? p : 1 - p;
    const double t = std::sqrt(-2 * std::log(q));
    double x = -(t - (2.515517 + t * (0.802853 + t * 0.010328)) /
                         (1 + t * (1.432788 + t * (0.189269 + t * 0.001308))));
    const double root_two_pi = std::sqrt(2 * std::acos(-1.0));
    for (int step = 0; step < 3; ++step) {
        const double error = (normal_cdf(x) - q) * root_two_pi * std::exp(x * x / 2);
        if (!std::isfinite(error)) break;
        x -= error / (1 + x * error / 2);
    }
    return p < 0.5 ? x : -x;
}

const char* verdict_text(Verdict verdict)
{
    switch (verdict) {
    case Verdict::faster:
        return "faster";
    case Verdict::slower:
        return "slower";
    case Verdict::no_clear_difference:
        return "no clear difference";
    case Verdict::too_few_runs:
        break;
    }
    return "too few runs for a test";
}

namespace {

bool too_few_runs(const RatioInterval& ratio)
{
    return ratio.baseline_runs < minimum_runs_for_test || ratio.other_runs < minimum_runs_for_test;
}

}  // namespace

Verdict decide(const RatioInterval& ratio, const MannWhitney& test, double threshold_pct)
{
    if (too_few_runs(ratio)) return Verdict::too_few_runs;
    const bool clear = ratio.has_interval && !(ratio.low <= 1 && 1 <= ratio.high) &&
                       test.p < p_value_limit && std::fabs(ratio.ratio - 1) * 100 >= threshold_pct;
    if (!clear) return Verdict::no_clear_difference;
    return ratio.low > 1 ? Verdict::faster : Verdict::slower;
}

SampleComparison compare_samples(const std::vector<double>& baseline,
                                 const std::vector<double>& other, double threshold_pct)
{
    SampleComparison result;
    result.baseline = median_interval(baseline);
    result.other = median_interval(other);
    result.ratio = median_ratio_interval(baseline, other);
    result.test = mann_whitney_u(baseline, other);
    result.verdict = decide(result.ratio, result.test, threshold_pct);
    return result;
}

GateResult slowdown_gate(const RatioInterval& ratio, double pct, const std::string& figure)
{
    const double limit = 1 - pct / 100;
    char line[256];
    GateResult result;
    if (too_few_runs(ratio)) {
        std::snprintf(line, sizeof line,
                      "%s not tested by --fail-if-slower %g: too few runs for a test "
                      "(%d and %d; at least %d on each side)",
                      figure.c_str(), pct, ratio.baseline_runs, ratio.other_runs,
                      minimum_runs_for_test);
    } else if (!ratio.has_interval) {
        std::snprintf(line, sizeof line,
                      "%s not tested by --fail-if-slower %g: the ratio has no interval",
                      figure.c_str(), pct);
    } else {
        result.outcome = ratio.high < limit ? GateOutcome::fail : GateOutcome::pass;
        std::snprintf(line, sizeof line,
                      result.outcome == GateOutcome::fail
                          ? "%s slower than --fail-if-slower %g allows: the ratio's 95 %% "
                            "interval [%.4f, %.4f] is below %.4f"
                          : "%s within --fail-if-slower %g: the ratio's 95 %% interval "
                            "[%.4f, %.4f] is not wholly below %.4f",
                      figure.c_str(), pct, ratio.low, ratio.high, limit);
    }
    result.reason = line;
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
