#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

Statistics describe(std::vector<double> values)
{
    Statistics result;
    result.count = static_cast<int>(values.size());
    if (values.empty()) return result;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    result.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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
    if (result.max == result.min) {
        result.spread = 0;
    } else if (result.median != 0) {
        result.spread = (result.max - result.min) / result.median;
    } else {
        result.spread = std::numeric_limits<double>::quiet_NaN();
    }
    return result;
}

SessionStatistics session_statistics(const std::vector<RunFigures>& runs)
{
    SessionStatistics statistics;
    std::vector<double> values;
    for (const RunFigures& run : runs) values.push_back(run.mwips);
    statistics.mwips = describe(values);
    for (int n = 1; n <= 8; ++n) {
        values.clear();
        for (const RunFigures& run : runs) values.push_back(run.rate[n]);
        statistics.loops[n] = describe(values);
    }
    return statistics;
}

void describe_families(std::vector<BenchmarkFamily>& families)
{
    for (BenchmarkFamily& family : families) {
        family.time_statistics = describe(family.ns_per_pass);
        family.rate_statistics = describe(family.rate);
    }
}
