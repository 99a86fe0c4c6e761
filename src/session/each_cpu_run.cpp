#include "each_cpu_run.h"
#include "statistics.h"
#include "../platform/platform.h"

#include <string>

void flag_cpu_runs(EachCpuSession& session)
{
    std::vector<double> mwips;
    for (const CpuRun& run : session.cpus) mwips.push_back(run.figures.mwips);
    session.median_mwips = describe(mwips).median;
    size_t slowest = 0, fastest = 0;
    for (size_t k = 0; k < session.cpus.size(); ++k) {
        CpuRun& run = session.cpus[k];
        run.vs_median = session.median_mwips > 0 ? run.figures.mwips / session.median_mwips : 0;
        run.below_median = session.median_mwips > 0 && run.vs_median < 1 - each_cpu_slow_limit;
        run.slowest = run.fastest = false;
        if (run.figures.mwips < session.cpus[slowest].figures.mwips) slowest = k;
        if (run.figures.mwips > session.cpus[fastest].figures.mwips) fastest = k;
    }
    // With one CPU, or all alike, there is no slowest or fastest to name.
    if (session.cpus.size() >= 2 &&
        session.cpus[slowest].figures.mwips < session.cpus[fastest].figures.mwips) {
        session.cpus[slowest].slowest = true;
        session.cpus[fastest].fastest = true;
    }
}

std::string pin_for_cpu_run(int cpu)
{
    const int error = pin_current_thread(cpu);
    if (error == 0) return std::string();
    return "cannot pin to CPU " + std::to_string(cpu) + ": " + cpu_error_text(error);
}
