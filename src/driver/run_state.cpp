// The loops as the driver and the layers above run them: this thread's
// table, the timed loops from a zero total, and the console lines kept off.
#include "driver.h"
#include "loops/loops.h"

namespace whetstone {

const LoopResultsTable& current_loop_results()
{
    return LoopResults;
}

void run_timed_loops(int32_t run_passes, int32_t run_pass_scale, int32_t attempt)
{
    LoopResults.total_seconds = 0;
    run_loops(run_passes, run_pass_scale, attempt);
}

void hide_loop_lines()
{
    loop_lines_printed = false;
}

}  // namespace whetstone
