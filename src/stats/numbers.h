// The constants every statistic here shares.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace whetstone {

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double confidence_level = 0.95;
// Each tail of a 95 % interval: (1 - 0.95) / 2 in floating point, as scipy has it.
const double tail_share = (1 - confidence_level) / 2;

inline bool all_finite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace whetstone
