#include "driver.h"
#include "loops/loops.h"

int32_t current_passes()
{
    return passes;
}

int32_t current_pass_scale()
{
    return pass_scale;
}

const RunFigures& current_run_figures()
{
    return run_figures;
}

void set_run_figures(const RunFigures& figures)
{
    run_figures = figures;
}

void set_pass_count(int32_t count)
{
    passes = count;
}

void set_target_seconds(double seconds)
{
    target_seconds = seconds;
}

void set_results_file_name(const char* name)
{
    results_file_name = name;
}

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
