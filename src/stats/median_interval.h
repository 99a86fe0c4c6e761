// The median of a set of runs and its distribution-free 95 % confidence
// interval, used by the comparison (compare/significance) and by the runs
// that repeat until they are stable (session/).
#pragma once

#include "numbers.h"

#include <vector>

namespace whetstone {

// The median (the mean of the two middle values for an even count); NaN for
// no values or when one is not a number.
double median(std::vector<double> values);

// The median and the interval between two order statistics, x(k) and
// x(n+1-k) of the sorted values, with the largest k whose coverage
// 1 - 2 P(B <= k-1), B ~ Binomial(n, 1/2), is still at least 95 %. It holds
// for any continuous distribution. Fewer than 6 values cannot reach 95 %:
// the interval is then the whole range, `reached` is false and `coverage`
// says what the range does cover (1 - 2^(1-n); 0 for one value). NaN
// median and bounds for no values or a value that is not a number.
struct MedianInterval {
    double median = 0;
    double low = 0;
    double high = 0;
    double coverage = 0;
    bool reached = false;
    int count = 0;
};
MedianInterval median_interval(std::vector<double> values);

}  // namespace whetstone
