/*
 * Finds a median by partial sorting, and an interval around it whose ends are two of the values
 * themselves, taken at equal ranks from both ends. The ranks move inwards while the binomial tail
 * stays within tail_share.
 */
#include "median_interval.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace whetstone {

namespace {

bool has_nan(const std::vector<double>& values)
{
    return std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
}

}  // namespace

double median(std::vector<double> values)
{
    if (values.empty() || has_nan(values)) return not_a_number;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2) return upper;
    // nth_element left nothing greater than the upper middle value in front of it, so the greatest
    // there is the lower middle one.
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

MedianInterval median_interval(std::vector<double> values)
{
    MedianInterval result;
    result.count = static_cast<int>(values.size());
    if (values.empty() || has_nan(values)) {
        result.median = result.low = result.high = not_a_number;
        return result;
    }
    std::sort(values.begin(), values.end());
    result.median = median(values);
    // P(B <= j) for B ~ Binomial(n, 1/2), summed in log space so that large
    // n does not underflow 2^-n.
    const int n = result.count;
    double log_term = -n * std::log(2.0);
    double below = std::exp(log_term);  // P(B <= k-1), k = 1
    int k = 1;
    // The bound keeps the low rank from passing the high one. Rank 1 is taken untested, so a small
    // sample gets its full range.
    while (2 * (k + 1) <= n + 1) {
        // Steps to the next binomial term: for n = 6 and k = 1, 1/64 becomes 6/64.
        log_term += std::log(static_cast<double>(n - k + 1) / k);
        const double next_below = below + std::exp(log_term);
        if (next_below > tail_share) break;
        below = next_below;
        ++k;
    }
    result.coverage = 1 - 2 * below;
    result.reached = result.coverage >= confidence_level;
    result.low = values[static_cast<size_t>(k - 1)];
    result.high = values[static_cast<size_t>(n - k)];
    return result;
}

}  // namespace whetstone
