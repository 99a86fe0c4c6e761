// The loops as the driver and the layers above run them: this thread's
// table, the timed loops from a zero total, and where the console text goes.
#include "driver.h"
#include "loops/loops.h"

#include <cstdarg>
#include <cstdio>

namespace whetstone {

const LoopResultsTable& current_loop_results()
{
    return LoopResults;
}

void run_timed_loops(int32_t run_passes, int32_t run_pass_scale, int32_t attempt)
{
    LoopResults.total_seconds = 0;
    watch_loops_start(attempt);
    run_loops(run_passes, run_pass_scale, attempt);
}

void watch_own_cpu()
{
    own_cpu_watched = true;
}

void current_loop_shares(OwnCpuShare shares[9])
{
    shares[0] = own_cpu_watched ? own_cpu_share(OwnCpuReadings.before[1], OwnCpuReadings.after[8])
                                : OwnCpuShare();
    for (int n = 1; n <= 8; ++n)
        shares[n] = own_cpu_watched
                        ? own_cpu_share(OwnCpuReadings.before[n], OwnCpuReadings.after[n])
                        : OwnCpuShare();
}

void hide_loop_lines()
{
    loop_lines_printed = false;
}

void set_console(RunState& run, std::FILE* console)
{
    run.console = console;
    if (console) {
        loop_console = console;
    } else {
        hide_loop_lines();
    }
}

void console_printf(const RunState& run, const char* format, ...)
{
    if (!run.console) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(run.console, format, arguments);
    va_end(arguments);
}

void flush_console(const RunState& run)
{
    if (run.console) std::fflush(run.console);
}

}  // namespace whetstone
