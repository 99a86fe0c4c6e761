// The plain description of a set of values: count, median, least and
// greatest, mean, standard deviation and spread.
#pragma once

#include <vector>

namespace whetstone {

// No values: count 0 and every figure not a number.
struct Statistics {
    int count = 0;
    double median = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double stddev = 0;  // sample standard deviation; 0 for a single value
    double spread = 0;  // (max - min) / median; not a number when the median is 0 and they differ
    // 1.4826 x the median absolute deviation / the median: the standard
    // deviation of normal values relative to the median, robust to a few
    // outliers, and unlike the range it does not grow with the count; not a
    // number as `spread` is.
    double robust_spread = 0;
};

Statistics describe(std::vector<double> values);

}  // namespace whetstone
