#include "repeat_until_stable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

StabilityCheck check_stability(const std::vector<double>& mwips, const StabilityTarget& target)
{
    StabilityCheck check;
    check.interval = median_interval(mwips);
    const MedianInterval& m = check.interval;
    check.half_width_pct = std::numeric_limits<double>::quiet_NaN();
    if (m.reached && m.median > 0)
        check.half_width_pct = std::max(m.median - m.low, m.high - m.median) / m.median * 100;
    const int runs = static_cast<int>(mwips.size());
    if (runs >= target.least_runs && check.half_width_pct <= target.target_pct) {
        check.stop = StopReason::stable;
    } else if (runs >= target.most_runs) {
        check.stop = StopReason::most_runs;
    }
    return check;
}

std::string stability_text(const StabilityCheck& check, const StabilityTarget& target)
{
    char text[256];
    const int runs = check.interval.count;
    const char* plural = runs == 1 ? "" : "s";
    if (check.stop == StopReason::stable) {
        std::snprintf(text, sizeof text,
                      "%d run%s: the 95 %% interval of the median MWIPS is within +/-%.2f %% "
                      "(target +/-%g %%)",
                      runs, plural, check.half_width_pct, target.target_pct);
    } else if (std::isnan(check.half_width_pct)) {
        std::snprintf(text, sizeof text,
                      "%d run%s, the most allowed: too few for a 95 %% interval of the median "
                      "MWIPS (target +/-%g %%)",
                      runs, plural, target.target_pct);
    } else {
        std::snprintf(text, sizeof text,
                      "%d run%s, the most allowed: the 95 %% interval of the median MWIPS is "
                      "+/-%.2f %%, wider than the target +/-%g %%",
                      runs, plural, check.half_width_pct, target.target_pct);
    }
    return text;
}
