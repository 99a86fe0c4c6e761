// --repeat auto: after a discarded warm-up run, runs go on until the 95 %
// interval of the median MWIPS lies within +/- --target-ci per cent of the
// median, with at least least_runs runs and at most --max-repeat. The rule
// alone, over the MWIPS of the runs so far.
#pragma once

#include "../output/median_interval.h"

#include <string>
#include <vector>

struct StabilityTarget {
    double target_pct = 1;  // --target-ci PCT
    int least_runs = 5;
    int most_runs = 30;  // --max-repeat N
};

enum class StopReason { not_yet, stable, most_runs };

struct StabilityCheck {
    StopReason stop = StopReason::not_yet;
    MedianInterval interval;
    // The interval's farther end from the median, in per cent of the median;
    // NaN while there is no 95 % interval (fewer than 6 runs).
    double half_width_pct = 0;
};

StabilityCheck check_stability(const std::vector<double>& mwips, const StabilityTarget& target);

// One line: how many runs it took and why it stopped, such as "12 runs: the
// 95 % interval of the median MWIPS is within +/-0.84 % (target +/-1 %)".
std::string stability_text(const StabilityCheck& check, const StabilityTarget& target);
