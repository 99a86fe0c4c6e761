#include "each_cpu_run.h"
#include "statistics.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "platform/platform_calls.h"

#include <string>

namespace whetstone {

void flag_cpu_runs(EachCpuSession& session)
{
    std::vector<double> cpu_mwips;
    for (const CpuRun& run : session.cpus) cpu_mwips.push_back(run.figures.mwips);
    const Statistics figures = describe(cpu_mwips);
    session.median_mwips = figures.median;
    // With one CPU, or all alike, there is no slowest or fastest to name;
    // CPUs that tie are named alike.
    const bool differ = session.cpus.size() >= 2 && figures.min < figures.max;
    for (CpuRun& run : session.cpus) {
        run.vs_median = session.median_mwips > 0 ? run.figures.mwips / session.median_mwips : 0;
        run.below_median = session.median_mwips > 0 && run.vs_median < 1 - each_cpu_slow_limit;
        run.slowest = differ && run.figures.mwips == figures.min;
        run.fastest = differ && run.figures.mwips == figures.max;
    }
}

Fallible pin_for_cpu_run(const RunState& state, int cpu)
{
    const int error = platform().pin_current_thread(cpu);
    if (error != 0)
        return Failure{exit_failed, "cannot pin to CPU " + std::to_string(cpu) + ": " +
                                        platform().cpu_error_text(error)};
    // The workload the self-check examines (calibration attempt 1), run again
    // on this CPU, so that each CPU's self-check is its own.
    run_timed_loops(1, state.pass_scale, 1);
    return std::nullopt;
}

}  // namespace whetstone
