// --repeat auto: after a discarded warm-up run, runs go on until the MWIPS
// of the runs have settled, or --max-repeat runs. Settled: the runs since the
// last change (the window) hold at least least_runs, the 95 % interval of
// their median lies within +/- --target-ci per cent of it, their spread is
// within the verdict's limit (1.4826 x MAD / median), and they show neither
// a trend (Mann-Kendall) nor a drift (the older half of the window against
// the newer, Mann-Whitney) nearer a finding than p = settled_trend_p and
// settled_drift_p; and all of that held after each of the last hold_runs
// runs, not only after the last. A trend (p < trend_p_limit) or a drift
// (p < drift_p_limit) in a window of trend_least_runs or more ends the
// window's older half: a step change leaves the runs before it out; and
// while the window still hints at either, its oldest runs leave it one by
// one (down to least_runs or trend_least_runs, the more): a warm-up that has
// not ended.
// The runs are assumed independent of each other (see docs/methodology.md),
// and the interval describes this session's runs, not the machine at another time.
// The rule alone, over the MWIPS of the runs so far.
#pragma once

#include "output/session_records.h"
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
    double drift_p_limit = 0.1;  // the older half against the newer half
    double settled_trend_p = 0.25;
    double settled_drift_p = 0.25;
    double spread_limit = verdict_spread_limit;  // the verdict's, over the window
};

enum class StopReason { not_yet, stable, most_runs };

struct StabilityCheck {
    StopReason stop = StopReason::not_yet;
    // The window: the runs from this one (counted from 0) to the last. The
    // interval is of the window's runs.
    int first_run = 0;
    double trend_p = 1;  // Mann-Kendall over the window
    double drift_p = 1;  // its older half against its newer half (Mann-Whitney)
    double spread = 0;   // 1.4826 x MAD / median of the window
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
