/*
 * Counts rising minus falling pairs of runs and turns the net count into a p-value, using a sorted
 * copy only to find ties.
 */
#include "trend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace whetstone {

double mann_kendall_p(const std::vector<double>& series)
{
    // NaN must be caught before the sort, whose ordering it would break.
    for (double v : series)
        if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
    const size_t n = series.size();
    if (n < 3) return 1;
    double s = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) s += (series[j] > series[i]) - (series[j] < series[i]);
    std::vector<double> sorted = series;
    std::sort(sorted.begin(), sorted.end());
    const double dn = static_cast<double>(n);
    double variance = dn * (dn - 1) * (2 * dn + 5);
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && sorted[end] == sorted[start]) ++end;
        const double t = static_cast<double>(end - start);
        // An untied value subtracts 0; three equal values take 66 from 66.
        variance -= t * (t - 1) * (2 * t + 5);
        start = end;
    }
    variance /= 18;
    if (variance <= 0) return 1;
    return std::min(1.0, std::erfc(std::fabs(s) / std::sqrt(variance) / std::sqrt(2.0)));
}

}  // namespace whetstone
