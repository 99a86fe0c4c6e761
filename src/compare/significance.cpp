#include "significance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
            left_out_ratios.push_back(side == 0 ? (rest > 0 ? medians[1] / rest : not_a_number)
                                                : (medians[0] > 0 ? rest / medians[0]
                                                                  : not_a_number));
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

double normal_cdf(double z)
{
    return normal_upper_tail(-z);
}

// The exact two-sided p-value of a rank sum: `weights` are the doubled
// average ranks of all the values (whole numbers, ties included), `observed`
// the doubled rank sum of a sample of `m` of them. count[j][s] is the number
// of ways to pick j of the values seen so far with doubled ranks summing to s.
double exact_rank_sum_p(const std::vector<long long>& weights, size_t m, long long observed)
{
    std::vector<long long> largest = weights;
    std::sort(largest.rbegin(), largest.rend());
    const long long top = std::accumulate(largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(m), 0LL);
    const size_t width = static_cast<size_t>(top) + 1;
    std::vector<std::vector<double>> count(m + 1, std::vector<double>(width, 0.0));
    count[0][0] = 1;
    size_t seen = 0;
    for (long long w : weights) {
        ++seen;
        for (size_t j = std::min(m, seen); j >= 1; --j) {
            std::vector<double>& row = count[j];
            const std::vector<double>& fewer = count[j - 1];
            for (size_t s = width - 1; s >= static_cast<size_t>(w); --s) row[s] += fewer[s - static_cast<size_t>(w)];
        }
    }
    const std::vector<double>& f = count[m];
    double lower = 0, upper = 0, all = 0;
    for (size_t s = 0; s < width; ++s) {
        all += f[s];
        if (static_cast<long long>(s) <= observed) lower += f[s];
        if (static_cast<long long>(s) >= observed) upper += f[s];
    }
    return std::min(1.0, 2 * std::min(lower, upper) / all);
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
        for (double& v : draw) v = sorted[uniform_index(engine, n)];
        return median(draw);
    }
    const double dn = static_cast<double>(n);
    auto value_at = [&](double u) { return sorted[std::min(n - 1, static_cast<size_t>(u * dn))]; };
    const size_t k = (n + 1) / 2;  // the median's rank, or the lower middle one
    const double g1 = gamma_draw(engine, static_cast<double>(k));
    const double g2 = gamma_draw(engine, static_cast<double>(n + 1 - k));
    const double u = g1 / (g1 + g2);
    if (n % 2) return value_at(u);
    const double next = u + (1 - u) * (1 - std::pow(unit_uniform(engine), 1 / (dn - static_cast<double>(k))));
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
    if (baseline.size() > direct_resampling_limit) std::sort(base_sorted.begin(), base_sorted.end());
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

    // Average ranks, doubled to stay whole; each run of t equal values adds
    // t^3 - t to the tie term.
    std::vector<long long> doubled_ranks(n);
    double tie_term = 0;
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && values[order[end]] == values[order[start]]) ++end;
        for (size_t i = start; i < end; ++i)
            doubled_ranks[order[i]] = static_cast<long long>(start + 1 + end);
        const double t = static_cast<double>(end - start);
        tie_term += t * t * t - t;
        start = end;
    }
    const double d1 = static_cast<double>(n1), d2 = static_cast<double>(n2),
                 dn = static_cast<double>(n);
    const long long doubled_sum = std::accumulate(
        doubled_ranks.begin(), doubled_ranks.begin() + static_cast<std::ptrdiff_t>(n1), 0LL);
    result.u = static_cast<double>(doubled_sum) / 2 - d1 * (d1 + 1) / 2;
    const double larger_u = std::max(result.u, d1 * d2 - result.u);

    // The smaller side's rank sum: fewer rows to count.
    const size_t m = std::min(n1, n2);
    const double dm = static_cast<double>(m);
    const double work = dn * dm * dm * (2 * dn - dm + 1);  // values x rows x columns
    result.exact = work <= exact_test_work_limit;
    if (result.exact) {
        const long long observed =
            n1 <= n2 ? doubled_sum
                     : std::accumulate(doubled_ranks.begin() + static_cast<std::ptrdiff_t>(n1),
                                       doubled_ranks.end(), 0LL);
        result.p = exact_rank_sum_p(doubled_ranks, m, observed);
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

// `value` rounded to the step of `resolution` (a power of ten) as printf
// rounds a report's figure, read back as the report's reader would.
double as_printed(double value, double resolution)
{
    if (!std::isfinite(value)) return value;
    const int decimals = std::max(0, static_cast<int>(std::lround(-std::log10(resolution))));
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::strtod(text, nullptr);
}

std::string figure_text(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

double judged_p(const SampleComparison& comparison)
{
    return std::isnan(comparison.p_adjusted) ? comparison.test.p : comparison.p_adjusted;
}

Verdict decide(const SampleComparison& c, double threshold_pct)
{
    if (too_few_runs(c.ratio)) return Verdict::too_few_runs;
    const RatioInterval& ratio = c.ratio;
    const bool apart = !(c.resolution > 0) ||
                       std::fabs(c.other.median - c.baseline.median) >= c.resolution;
    const bool clear = !c.gated && ratio.has_interval && !(ratio.low <= 1 && 1 <= ratio.high) &&
                       judged_p(c) < p_value_limit &&
                       std::fabs(ratio.ratio - 1) * 100 >= threshold_pct && apart;
    if (!clear) return Verdict::no_clear_difference;
    return ratio.low > 1 ? Verdict::faster : Verdict::slower;
}

Verdict decide(const RatioInterval& ratio, const MannWhitney& test, double threshold_pct)
{
    SampleComparison c;
    c.ratio = ratio;
    c.test = test;
    return decide(c, threshold_pct);
}

SampleComparison compare_samples(const std::vector<double>& baseline,
                                 const std::vector<double>& other, double threshold_pct,
                                 double resolution)
{
    SampleComparison result;
    result.resolution = resolution > 0 ? resolution : 0;
    std::vector<double> base = baseline, top = other;
    if (result.resolution > 0) {
        for (double& v : base) v = as_printed(v, result.resolution);
        for (double& v : top) v = as_printed(v, result.resolution);
    }
    result.baseline = median_interval(base);
    result.other = median_interval(top);
    result.ratio = median_ratio_interval(base, top);
    result.test = mann_whitney_u(base, top);
    result.verdict = decide(result, threshold_pct);
    return result;
}

bool can_be_judged(const SampleComparison& comparison)
{
    return why_not_judged(comparison).empty();
}

std::string why_not_judged(const SampleComparison& c)
{
    char text[160];
    if (too_few_runs(c.ratio)) {
        std::snprintf(text, sizeof text,
                      "too few runs for a test (%d and %d; at least %d on each side)",
                      c.ratio.baseline_runs, c.ratio.other_runs, minimum_runs_for_test);
        return text;
    }
    if (!c.ratio.has_interval || std::isnan(c.test.p))
        return std::isnan(c.ratio.ratio) || std::isnan(c.test.p)
                   ? "a run has no value, or one that is not a number"
                   : "the ratio has no interval (a value below 0, or a baseline of 0)";
    return "";
}

std::string decimals_beside(double value, const std::vector<double>& limits, int least_decimals)
{
    if (!std::isfinite(value)) return figure_text(value, least_decimals);
    auto side = [](double a, double b) { return (a > b) - (a < b); };
    for (int decimals = least_decimals;; ++decimals) {
        const std::string text = figure_text(value, decimals);
        const double shown = std::strtod(text.c_str(), nullptr);
        bool same = true;
        for (double limit : limits) same = same && side(shown, limit) == side(value, limit);
        if (same || decimals >= 10) return text;
    }
}

GateResult slowdown_gate(const SampleComparison& comparison, double pct, const std::string& figure)
{
    const double limit = 1 - pct / 100;
    const RatioInterval& ratio = comparison.ratio;
    char line[400];
    GateResult result;
    const std::string why_not = why_not_judged(comparison);
    if (!why_not.empty()) {
        std::snprintf(line, sizeof line, "%s not judged by --fail-if-slower %g: %s",
                      figure.c_str(), pct, why_not.c_str());
        result.reason = line;
        return result;
    }
    // Enough decimals that each end is seen on its side of the limit.
    const std::string low = decimals_beside(ratio.low, {limit}, 4);
    const std::string high = decimals_beside(ratio.high, {limit}, 4);
    const std::string limit_text = decimals_beside(limit, {ratio.low, ratio.high}, 4);
    char p_text[32];
    const double p = judged_p(comparison);
    if (p < 1e-300)
        std::snprintf(p_text, sizeof p_text, "< 1e-300");
    else
        std::snprintf(p_text, sizeof p_text, p < 0.001 ? "%.1e" : "%.3f", p);
    const bool slower = comparison.verdict == Verdict::slower;
    result.outcome = slower && ratio.high < limit ? GateOutcome::fail : GateOutcome::pass;
    if (result.outcome == GateOutcome::fail) {
        std::snprintf(line, sizeof line,
                      "%s slower than --fail-if-slower %g allows: slower (p = %s), and the "
                      "ratio's 95 %% interval [%s, %s] is below %s",
                      figure.c_str(), pct, p_text, low.c_str(), high.c_str(), limit_text.c_str());
    } else if (slower) {
        std::snprintf(line, sizeof line,
                      "%s within --fail-if-slower %g: slower (p = %s), but the ratio's 95 %% "
                      "interval [%s, %s] is not wholly below %s",
                      figure.c_str(), pct, p_text, low.c_str(), high.c_str(), limit_text.c_str());
    } else {
        std::snprintf(line, sizeof line,
                      "%s within --fail-if-slower %g: %s (p = %s; the ratio's 95 %% interval "
                      "[%s, %s])",
                      figure.c_str(), pct, verdict_text(comparison.verdict), p_text, low.c_str(),
                      high.c_str());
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
