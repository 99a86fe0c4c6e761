/*
 * Reduces a set of values to its summary figures in one call; the sorted copy gives the least and
 * greatest, and the median found first is the centre for both spread figures.
 */
#include "descriptive.h"

#include "median_interval.h"
#include "numbers.h"

#include <algorithm>
#include <cmath>

namespace whetstone {

Statistics describe(std::vector<double> values)
{
    Statistics result;
    result.count = static_cast<int>(values.size());
    if (values.empty()) {
        result.median = result.min = result.max = result.mean = not_a_number;
        result.stddev = result.spread = result.robust_spread = not_a_number;
        return result;
    }
    std::sort(values.begin(), values.end());
    result.median = median(values);
    result.min = values.front();
    result.max = values.back();
    double sum = 0;
    for (double value : values) sum += value;
    result.mean = sum / static_cast<double>(values.size());
    if (values.size() > 1) {
        double squares = 0;
        for (double value : values) squares += (value - result.mean) * (value - result.mean);
        result.stddev = std::sqrt(squares / static_cast<double>(values.size() - 1));
    }
    // Tested before the division, so that values all equal to 0 give 0 and not NaN.
    if (result.max == result.min) {
        result.spread = 0;
    } else if (result.median != 0) {
        result.spread = (result.max - result.min) / result.median;
    } else {
        result.spread = not_a_number;
    }
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double value : values) deviations.push_back(std::fabs(value - result.median));
    std::sort(deviations.begin(), deviations.end());
    const double mad = median(deviations);
    // Also 0 when more than half the values equal the median, however far off the rest are.
    if (mad == 0) {
        result.robust_spread = 0;
    } else if (result.median != 0) {
        // Values 1, 2, 3, 4, 100 have median 3 and mad 1, giving 0.494, where the range gives 33.
        result.robust_spread = 1.4826 * mad / std::fabs(result.median);
    } else {
        result.robust_spread = not_a_number;
    }
    return result;
}

}  // namespace whetstone
