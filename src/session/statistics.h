// Statistics over repeated runs: per loop rate and for MWIPS, and of each
// Google Benchmark family.
#pragma once

#include "output/google_benchmark_json.h"
#include "output/session_records.h"

#include <vector>

namespace whetstone {

SessionStatistics session_statistics(const std::vector<RunFigures>& runs);

// Fills each family's statistics of its times and rates.
void describe_families(std::vector<BenchmarkFamily>& families);

}  // namespace whetstone
