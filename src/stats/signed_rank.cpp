/*
 * Tests whether paired differences centre on zero, with an estimate and interval for their centre,
 * and fits a robust slope to a series. signed_rank_test first has fill_interval work on all the
 * differences, then drops the zeros and ranks the rest by size for the p-value. Small samples use
 * signed_sum_distribution twice, on the ranks with their ties for the p-value and on untied ranks
 * for the interval; larger ones use the normal distribution. middle_of serves both the estimate
 * and the slope.
 */
#include "signed_rank.h"

#include "numbers.h"
#include "rank_test.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace whetstone {

namespace {

// How many of the 2^n assignments of signs give each doubled positive sum,
// the doubled ranks `weights` being whole numbers; as shares of all of them.
std::vector<double> signed_sum_distribution(const std::vector<long long>& weights)
{
    const long long total = std::accumulate(weights.begin(), weights.end(), 0LL);
    std::vector<double> share(static_cast<size_t>(total) + 1, 0.0);
    share[0] = 1;
    long long reach = 0;
    for (long long w : weights) {
        reach += w;
        // Each value is positive or not, each with probability 1/2.
        for (long long s = reach; s >= 0; --s) {
            // Going down from reach, the entry at s - w still holds its share from before this
            // value; going up would count the value twice. Ranks 1 and 2 give sums 0 to 3 a share
            // of 1/4 each.
            const double without = share[static_cast<size_t>(s)];
            const double with = s >= w ? share[static_cast<size_t>(s - w)] : 0.0;
            share[static_cast<size_t>(s)] = (without + with) / 2;
        }
    }
    return share;
}

// P(T <= t) of the untied signed-rank sum of n values, for every t.
std::vector<double> untied_lower_tail(int n)
{
    std::vector<long long> ranks;
    for (int r = 1; r <= n; ++r) ranks.push_back(r);
    std::vector<double> share = signed_sum_distribution(ranks);
    for (size_t s = 1; s < share.size(); ++s) share[s] += share[s - 1];
    return share;
}

// Needs at least one value and reorders them. nth_element leaves the smaller values before middle,
// so for an even count their greatest is the lower middle value.
double middle_of(std::vector<double>& values)
{
    const size_t n = values.size();
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    const double upper = *middle;
    if (n % 2 == 1) return upper;
    return (upper + *std::max_element(values.begin(), middle)) / 2;
}

void fill_interval(SignedRank& result, const std::vector<double>& d)
{
    const size_t n = d.size();
    if (static_cast<int>(n) > walsh_average_limit) {
        result.low = result.high = not_a_number;
        return;
    }
    std::vector<double> walsh;
    // Every pair counts, each value with itself included: 6 values give 21 averages.
    walsh.reserve(n * (n + 1) / 2);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j) walsh.push_back((d[i] + d[j]) / 2);
    result.estimate = middle_of(walsh);
    std::sort(walsh.begin(), walsh.end());
    const size_t m = walsh.size();
    // k: the largest with 2 P(T <= k - 1) <= 0.05.
    size_t k = 0;
    double coverage = 0;
    if (static_cast<int>(n) <= signed_rank_exact_limit) {
        // For n = 6, 2 P(T <= 0) is 2/64 = 0.031 and 2 P(T <= 1) is 0.0625, so k is 1 and the
        // coverage 0.969.
        const std::vector<double> tail = untied_lower_tail(static_cast<int>(n));
        while (k < tail.size() && 2 * tail[k] <= 1 - confidence_level) ++k;
        coverage = k > 0 ? 1 - 2 * tail[k - 1] : 0;
    } else {
        const double dn = static_cast<double>(n);
        const double sd = std::sqrt(dn * (dn + 1) * (2 * dn + 1) / 24);
        const double z = normal_quantile(1 - tail_share);
        // Rounds the normal lower limit of T to the nearest whole number, kept at 0 or more for
        // the unsigned cast: dn = 100 gives 2525 - 570, so k = 1955.
        k = static_cast<size_t>(std::max(0.0, std::floor(dn * (dn + 1) / 4 - z * sd + 0.5)));
        coverage = confidence_level;
    }
    if (k >= 1 && k <= m / 2) {
        result.low = walsh[k - 1];
        result.high = walsh[m - k];
        result.has_interval = true;
        result.coverage = coverage;
    } else {
        // No k reaches the level, so the whole range stands in and has_interval is not set. Five
        // values cover 1 - 2/32 = 0.9375.
        result.low = walsh.front();
        result.high = walsh.back();
        result.coverage = n >= 2 ? 1 - 2 * std::pow(0.5, static_cast<double>(n)) : 0;
    }
}

}  // namespace

SignedRank signed_rank_test(const std::vector<double>& differences)
{
    SignedRank result;
    result.count = static_cast<int>(differences.size());
    if (differences.empty() || !all_finite(differences)) {
        result.p = result.estimate = result.low = result.high = not_a_number;
        return result;
    }
    fill_interval(result, differences);
    std::vector<double> nonzero;
    for (double v : differences)
        if (v != 0) nonzero.push_back(v);
    result.zeros = result.count - static_cast<int>(nonzero.size());
    const size_t n = nonzero.size();
    if (n == 0) {
        result.p = 1;
        result.exact = true;
        return result;
    }
    // Doubled average ranks of |d|: whole numbers, ties included.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return std::fabs(nonzero[a]) < std::fabs(nonzero[b]); });
    std::vector<long long> doubled(n);
    double tie_term = 0;
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && std::fabs(nonzero[order[end]]) == std::fabs(nonzero[order[start]])) ++end;
        // Tied values at 0-based positions 1 and 2 have start 1 and end 3, which gives 5, twice
        // their mean rank 2.5.
        const long long rank_twice = static_cast<long long>(start + 1 + end);  // 2 x the mean
        for (size_t k = start; k < end; ++k) doubled[order[k]] = rank_twice;
        const double t = static_cast<double>(end - start);
        tie_term += t * t * t - t;
        start = end;
    }
    long long positive_twice = 0, total_twice = 0;
    for (size_t k = 0; k < n; ++k) {
        total_twice += doubled[k];
        if (nonzero[k] > 0) positive_twice += doubled[k];
    }
    result.positive_sum = static_cast<double>(positive_twice) / 2;
    const long long smaller_twice = std::min(positive_twice, total_twice - positive_twice);
    result.statistic = static_cast<double>(smaller_twice) / 2;
    if (static_cast<int>(n) <= signed_rank_exact_limit) {
        const std::vector<double> share = signed_sum_distribution(doubled);
        double lower = 0;
        for (long long s = 0; s <= smaller_twice; ++s) lower += share[static_cast<size_t>(s)];
        // The distribution is symmetric, so the lower tail is doubled; near the middle that can
        // pass 1. Differences 1, 2, 3 give smaller sum 0, lower 1/8 and p 0.25.
        result.p = std::min(1.0, 2 * lower);
        result.exact = true;
    } else {
        // Normal approximation with the ties' correction of the variance and
        // no continuity correction (scipy.stats.wilcoxon's 'approx').
        const double dn = static_cast<double>(n);
        const double mean = dn * (dn + 1) / 4;
        const double variance = dn * (dn + 1) * (2 * dn + 1) / 24 - tie_term / 48;
        const double z = (result.statistic - mean) / std::sqrt(variance);
        result.p = std::min(1.0, 2 * normal_cdf(z));
    }
    return result;
}

double theil_sen_slope(const std::vector<double>& series)
{
    if (series.size() < 2 || !all_finite(series)) return not_a_number;
    std::vector<double> slopes;
    for (size_t i = 0; i < series.size(); ++i)
        for (size_t j = i + 1; j < series.size(); ++j)
            slopes.push_back((series[j] - series[i]) / static_cast<double>(j - i));
    // The median over all pairs keeps a few stray values from moving the slope far. The series 1,
    // 2, 10 has slopes 1, 4.5 and 8, giving 4.5.
    return middle_of(slopes);
}

}  // namespace whetstone
