/*
 * Gathers one figure at a time across the runs into a list and summarises it with describe(), for
 * a session's runs and for benchmark families.
 */
#include "statistics.h"

namespace whetstone {

SessionStatistics session_statistics(const std::vector<RunFigures>& runs)
{
    SessionStatistics statistics;
    std::vector<double> values;
    values.reserve(runs.size());
    for (const RunFigures& run : runs) values.push_back(run.mwips);
    statistics.mwips = describe(values);
    // Loops are numbered from 1, so index 0 of rate and loops is not touched here.
    for (int n = 1; n <= 8; ++n) {
        values.clear();
        for (const RunFigures& run : runs) values.push_back(run.rate[n]);
        statistics.loops[n] = describe(values);
    }
    return statistics;
}

void describe_families(std::vector<BenchmarkFamily>& families)
{
    // Works by reference: the summaries are stored in the caller's families, next to the samples
    // they come from.
    for (BenchmarkFamily& family : families) {
        family.time_statistics = describe(family.ns_per_pass);
        family.rate_statistics = describe(family.rate);
    }
}

}  // namespace whetstone
