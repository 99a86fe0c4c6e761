/*
 * Ranks the p-values that are not NaN, scales each by how many remain from it on, and writes the
 * running maximum back to its original index.
 */
#include "multiple_tests.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace whetstone {

std::vector<double> holm_adjusted(const std::vector<double>& p)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < p.size(); ++i)
        if (!std::isnan(p[i])) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&p](size_t a, size_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted = p;
    const size_t m = order.size();
    double running = 0;
    for (size_t j = 0; j < m; ++j) {
        // 0.01, 0.04, 0.03 become 0.03, 0.06, 0.06.
        running = std::max(running, std::min(1.0, static_cast<double>(m - j) * p[order[j]]));
        adjusted[order[j]] = running;
    }
    return adjusted;
}

}  // namespace whetstone
