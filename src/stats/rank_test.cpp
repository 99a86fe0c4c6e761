#include "rank_test.h"

#include "numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace whetstone {

namespace {

// The exact two-sided p-value of a rank sum: `weights` are the doubled
// average ranks of all the values (whole numbers, ties included), `observed`
// the doubled rank sum of a sample of `m` of them. count[j][s] is the number
// of ways to pick j of the values seen so far with doubled ranks summing to s.
double exact_rank_sum_p(const std::vector<long long>& weights, size_t m, long long observed)
{
    std::vector<long long> largest = weights;
    std::sort(largest.rbegin(), largest.rend());
    const long long top =
        std::accumulate(largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(m), 0LL);
    const size_t width = static_cast<size_t>(top) + 1;
    std::vector<std::vector<double>> count(m + 1, std::vector<double>(width, 0.0));
    count[0][0] = 1;
    size_t seen = 0;
    for (long long w : weights) {
        ++seen;
        for (size_t j = std::min(m, seen); j >= 1; --j) {
            std::vector<double>& row = count[j];
            const std::vector<double>& fewer = count[j - 1];
            for (size_t s = width - 1; s >= static_cast<size_t>(w); --s)
                row[s] += fewer[s - static_cast<size_t>(w)];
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

}  // namespace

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
            doubled_ranks[order[i]] =
                static_cast<long long>(start) + 1 + static_cast<long long>(end);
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

double normal_cdf(double z)
{
    return normal_upper_tail(-z);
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

namespace {

// How many of the C(m + n, m) arrangements without ties give each U from 0
// to m n, by sums alone (a product formula in doubles cancels away its
// digits beyond 30 runs a side): with a baseline values and b others, the
// greatest value is the baseline's, and beats all b others, or the other's.
std::vector<double> u_counts(size_t m, size_t n)
{
    std::vector<std::vector<double>> previous(n + 1, std::vector<double>(1, 1.0)), current;
    for (size_t a = 1; a <= m; ++a) {
        current.assign(n + 1, {});
        current[0] = {1.0};
        for (size_t b = 1; b <= n; ++b) {
            std::vector<double>& counts = current[b];
            counts.assign(a * b + 1, 0.0);
            const std::vector<double>& beaten = previous[b];  // (a - 1, b), shifted by b
            for (size_t u = 0; u < beaten.size(); ++u) counts[u + b] += beaten[u];
            const std::vector<double>& other_last = current[b - 1];
            for (size_t u = 0; u < other_last.size(); ++u) counts[u] += other_last[u];
        }
        previous.swap(current);
    }
    return previous[n];
}

}  // namespace

ExactRatioInterval exact_ratio_interval(const std::vector<double>& baseline,
                                        const std::vector<double>& other, double tail)
{
    ExactRatioInterval result;
    const size_t m = baseline.size(), n = other.size();
    if (m == 0 || n == 0 ||
        static_cast<double>(m) * static_cast<double>(n) > exact_interval_pairs_limit)
        return result;
    for (const std::vector<double>* side : {&baseline, &other})
        for (double v : *side)
            if (!(v > 0) || !std::isfinite(v)) return result;
    const std::vector<double> counts = u_counts(m, n);
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    // k: the most values that may be cut from each end.
    size_t k = 0;
    double below = 0;  // P(U < k)
    while (k < counts.size() && (below + counts[k]) / total <= tail) below += counts[k++];
    if (k == 0 || 2 * k > m * n) return result;
    std::vector<double> ratios;
    ratios.reserve(m * n);
    for (double x : baseline)
        for (double y : other) ratios.push_back(y / x);
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<long>(k - 1), ratios.end());
    result.low = ratios[k - 1];
    std::nth_element(ratios.begin(), ratios.end() - static_cast<long>(k), ratios.end());
    result.high = ratios[m * n - k];
    result.has_interval = true;
    result.coverage = 1 - 2 * below / total;
    return result;
}

}  // namespace whetstone
