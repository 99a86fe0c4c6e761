// Statistics over repeated runs: per loop rate and for MWIPS.
#pragma once

#include "../driver/driver.h"

#include <string>
#include <vector>

struct Statistics {
    int count = 0;
    double median = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double stddev = 0;  // sample standard deviation; 0 for a single value
    double spread = 0;  // (max - min) / median; not a number when the median is 0 and they differ
};

Statistics describe(std::vector<double> values);

struct SessionStatistics {
    Statistics mwips;
    Statistics loops[9];  // rate of loops 1 to 8, in the loop's own unit
};

SessionStatistics session_statistics(const std::vector<RunFigures>& runs);

// MWIPS moving by more than this between runs makes the figures unreliable.
const double mwips_spread_limit = 0.03;

// The console's closing block: the table of median, minimum, maximum and
// spread per loop and for MWIPS, and the warning when MWIPS spreads too far.
std::string statistics_text(const SessionStatistics& statistics, const RunFigures& first_run);
