// --repeat auto: after a discarded warm-up run, runs go on until the MWIPS
// of the runs have settled, or --max-repeat runs. Settled: the runs since the
// last change (the window) hold at least least_runs, the 95 % interval of
// their median lies within +/- --target-ci per cent of it, and they show no
// trend (Mann-Kendall p >= trend_p_limit); and all of that held after each of
// the last hold_runs runs, not only after the last. A trend in a window of
// trend_least_runs or more ends the window's older half: a warm-up that
// lasts, or a step change, leaves the runs before it out of the interval.
// The runs are assumed independent of each other (see docs/methodology.md).
// The rule alone, over the MWIPS of the runs so far.
#pragma once

#include "stats/median_interval.h"

#include <string>
#include <vector>

namespace whetstone {

struct StabilityTarget {
    double target_pct = 1;  // --target-ci PCT
    int least_runs = 5;
    int most_runs = 30;  // --max-repeat N
    int hold_runs = 3;
    int trend_least_runs = 6;
    double trend_p_limit = 0.05;
};

enum class StopReason { not_yet, stable, most_runs };

struct StabilityCheck {
    StopReason stop = StopReason::not_yet;
    // The window: the runs from this one (counted from 0) to the last. The
    // interval is of the window's runs.
    int first_run = 0;
    double trend_p = 1;  // Mann-Kendall over the window
    MedianInterval interval;
    // The interval's farther end from the median, in per cent of the median;
    // NaN while there is no 95 % interval (fewer than 6 runs).
    double half_width_pct = 0;
};

StabilityCheck check_stability(const std::vector<double>& run_mwips, const StabilityTarget& target);

// One line: how many runs it took and why it stopped, such as "12 runs: the
// 95 % interval of the median MWIPS is within +/-0.84 % (target +/-1 %)".
std::string stability_text(const StabilityCheck& check, const StabilityTarget& target);

}  // namespace whetstone
