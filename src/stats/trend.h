// Whether a series of runs drifts: the Mann-Kendall trend test.
#pragma once

#include <vector>

namespace whetstone {

// The two-sided p-value of the Mann-Kendall test of `series` (in the order
// run) for a monotonic trend: S = sum over i < j of sign(x[j] - x[i]), its
// variance n(n-1)(2n+5)/18 less each tie group's t(t-1)(2t+5)/18, and the
// normal approximation (scipy.stats.kendalltau of the series against its
// order, method 'asymptotic'). 1 for fewer than 3 values or when every value
// is the same; NaN when one is not a number.
double mann_kendall_p(const std::vector<double>& series);

}  // namespace whetstone
