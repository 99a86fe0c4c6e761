/*
 * Turns an each-CPU session into console text: a heading with the CPU count and the median, then
 * an aligned row per CPU in the session's order. The flag words come from a function of their own,
 * which the JSON writer also calls, so both outputs word them alike.
 */
#include "each_cpu_table.h"
#include "text.h"

#include <cstdio>

namespace whetstone {

std::string cpu_run_flags(const CpuRun& run)
{
    std::string flags;
    const auto add = [&flags](const std::string& flag) {
        flags += (flags.empty() ? "" : ", ") + flag;
    };
    if (run.slowest) add("slowest");
    if (run.fastest) add("fastest");
    if (run.below_median) {
        char text[64];
        // The limit is a fraction: 0.1 prints as 10, since %g drops trailing zeros.
        std::snprintf(text, sizeof text, "more than %g %% below the median",
                      100 * each_cpu_slow_limit);
        add(text);
    }
    if (run.figures.non_standard_count > 0) add("results differed");
    return flags;
}

void write_each_cpu(std::ostream& out, const EachCpuSession& session)
{
    format_to(out, "\nEach CPU in turn, one thread pinned: %d CPU%s, median %.3f MWIPS\n\n",
              static_cast<int>(session.cpus.size()), session.cpus.size() == 1 ? "" : "s",
              session.median_mwips);
    format_to(out, "%6s %12s %10s %10s  %-12s %s\n", "CPU", "MWIPS", "vs median", "Seconds",
              "Self-check", "Flags");
    for (const CpuRun& run : session.cpus) {
        // vs_median is a fraction too, so -0.05 prints as -5.0 %.
        format_to(out, "%6d %12.3f %8.1f %% %10.3f  %-12s %s\n", run.cpu, run.figures.mwips,
                  100 * run.vs_median, run.figures.total_seconds,
                  run.figures.non_standard_count == 0 ? "as expected" : "differed",
                  cpu_run_flags(run).c_str());
    }
}

}  // namespace whetstone
