#include "repeat_until_stable.h"
#include "stats/descriptive.h"
#include "stats/rank_test.h"
#include "stats/trend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace whetstone {

namespace {

// Whether the window's older half and newer half differ (Mann-Whitney, two
// sided): a warm-up that has not ended, or a step, that the trend test over
// the whole window may not see yet. 1 while the window is too short to tell.
double halves_p(const std::vector<double>& window)
{
    const size_t half = window.size() / 2;
    if (half < 3) return 1;
    const std::vector<double> older(window.begin(),
                                    window.begin() + static_cast<std::ptrdiff_t>(half));
    const std::vector<double> newer(window.end() - static_cast<std::ptrdiff_t>(half), window.end());
    const double p = mann_whitney_u(older, newer).p;
    return std::isnan(p) ? 1 : p;
}

// The window after `runs` runs, its interval, its trend and whether it has
// settled; `first_run` carries the window's start from the check before.
StabilityCheck check_window(const std::vector<double>& mwips, size_t runs, int first_run,
                            const StabilityTarget& target, bool& settled)
{
    StabilityCheck check;
    check.first_run = first_run;
    std::vector<double> window(mwips.begin() + first_run,
                               mwips.begin() + static_cast<std::ptrdiff_t>(runs));
    check.trend_p = mann_kendall_p(window);
    check.drift_p = halves_p(window);
    if (static_cast<int>(window.size()) >= target.trend_least_runs &&
        (check.trend_p < target.trend_p_limit || check.drift_p < target.drift_p_limit)) {
        check.first_run += static_cast<int>(window.size() / 2);
        window.erase(window.begin(),
                     window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2));
        check.trend_p = mann_kendall_p(window);
        check.drift_p = halves_p(window);
    }
    // Runs are left out from the oldest on while the rest still hint at a
    // trend or a drift: a warm-up that has not ended.
    while (static_cast<int>(window.size()) > std::max(target.least_runs, target.trend_least_runs) &&
           (check.trend_p < target.settled_trend_p || check.drift_p < target.settled_drift_p)) {
        check.first_run += 1;
        window.erase(window.begin());
        check.trend_p = mann_kendall_p(window);
        check.drift_p = halves_p(window);
    }
    check.interval = median_interval(window);
    const MedianInterval& m = check.interval;
    check.half_width_pct = std::numeric_limits<double>::quiet_NaN();
    if (m.reached && m.median > 0)
        check.half_width_pct = std::max(m.median - m.low, m.high - m.median) / m.median * 100;
    check.spread = describe(window).robust_spread;
    settled = static_cast<int>(window.size()) >= target.least_runs &&
              check.half_width_pct <= target.target_pct &&
              check.trend_p >= target.settled_trend_p && check.drift_p >= target.settled_drift_p &&
              check.spread <= target.spread_limit;
    return check;
}

}  // namespace

StabilityCheck check_stability(const std::vector<double>& run_mwips, const StabilityTarget& target)
{
    // Replayed run by run, so that the window and how long it has been
    // settled follow from the runs alone.
    StabilityCheck check;
    int first_run = 0, settled_for = 0;
    for (size_t runs = 1; runs <= run_mwips.size(); ++runs) {
        bool settled = false;
        check = check_window(run_mwips, runs, first_run, target, settled);
        // One unsettled check starts the count again: with hold_runs 3, runs settled after 9, 10
        // and 12 but not 11 leave it at 1.
        settled_for = settled ? settled_for + 1 : 0;
        first_run = check.first_run;
    }
    const int runs = static_cast<int>(run_mwips.size());
    // Stability is tested first, so a session that settles on its last allowed run is reported as
    // stable. With no runs and the default target, neither case holds and the stop stays not_yet.
    if (settled_for >= target.hold_runs) {
        check.stop = StopReason::stable;
    } else if (runs >= target.most_runs) {
        check.stop = StopReason::most_runs;
    }
    return check;
}

std::string stability_text(const StabilityCheck& check, const StabilityTarget& target)
{
    char text[320];
    // Runs cut from the window still count as done: a start of 4 and an interval of 8 runs make
    // 12, worded as the 8 runs from run 5 on.
    const int runs = check.first_run + check.interval.count;
    const char* plural = runs == 1 ? "" : "s";
    // After a trend, which runs the interval is of.
    char window[96] = "";
    if (check.first_run > 0)
        std::snprintf(window, sizeof window, " (of the %d runs from run %d on, after a trend)",
                      check.interval.count, check.first_run + 1);
    if (check.stop == StopReason::stable) {
        std::snprintf(text, sizeof text,
                      "%d run%s: the 95 %% interval of the median MWIPS%s is within +/-%.2f %% "
                      "(target +/-%g %%)",
                      runs, plural, window, check.half_width_pct, target.target_pct);
    } else if (std::isnan(check.half_width_pct)) {
        std::snprintf(text, sizeof text,
                      "%d run%s, the most allowed: too few for a 95 %% interval of the median "
                      "MWIPS%s (target +/-%g %%)",
                      runs, plural, window, target.target_pct);
    } else {
        // The half-width can be within the target here, because a trend, too few runs or too short
        // a hold also keeps the runs from being stable.
        std::snprintf(text, sizeof text,
                      "%d run%s, the most allowed: the 95 %% interval of the median MWIPS%s is "
                      "+/-%.2f %%, %s the target +/-%g %%",
                      runs, plural, window, check.half_width_pct,
                      check.half_width_pct <= target.target_pct ? "within, but not yet settled at,"
                                                                : "wider than",
                      target.target_pct);
    }
    return text;
}

}  // namespace whetstone
