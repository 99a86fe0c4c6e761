// The process's own run, and the procedures the layers above call on it.
#include "driver.h"
#include "loops/loops.h"

namespace whetstone {

namespace {

RunState the_process_run;

}  // namespace

RunState& process_run()
{
    return the_process_run;
}

void reset_process_run()
{
    the_process_run = RunState{};
}

int32_t current_passes()
{
    return the_process_run.passes;
}

int32_t current_pass_scale()
{
    return the_process_run.pass_scale;
}

const RunFigures& current_run_figures()
{
    return the_process_run.run_figures;
}

const SystemDescription& current_system_description()
{
    return the_process_run.system;
}

void set_run_figures(const RunFigures& figures)
{
    the_process_run.run_figures = figures;
}

void set_pass_count(int32_t count)
{
    the_process_run.passes = count;
}

void set_target_seconds(double seconds)
{
    the_process_run.target_seconds = seconds;
}

void set_results_file_name(const char* name)
{
    the_process_run.results_file_name = name;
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

int run_benchmark()
{
    return run_benchmark(the_process_run);
}

void write_report_header()
{
    write_report_header(the_process_run);
}

void calibrate_pass_count()
{
    calibrate_pass_count(the_process_run);
}

void reported_run()
{
    reported_run(the_process_run);
}

void write_report_body()
{
    write_report_body(the_process_run);
}

void write_system_lines()
{
    write_system_lines(the_process_run);
}

void capture_run_date()
{
    capture_run_date(the_process_run);
}

void capture_figures(RunFigures& figures, const LoopResultsTable& table, double run_mwips)
{
    capture_figures(the_process_run, figures, table, run_mwips);
}

void write_summary()
{
    write_summary(the_process_run);
}

void run_self_check()
{
    run_self_check(the_process_run);
}

void add_report_note(const char* text)
{
    add_report_note(the_process_run, text);
}

void clear_report_notes()
{
    clear_report_notes(the_process_run);
}

bool open_results_file()
{
    return open_results_file(the_process_run);
}

bool save_report()
{
    return save_report(the_process_run);
}

bool close_results_file()
{
    return close_results_file(the_process_run);
}

void abandon_results_file()
{
    abandon_results_file(the_process_run);
}

const char* report_text()
{
    return report_text(the_process_run);
}

void format_expected_text(int test, char out[result_text_size])
{
    format_expected_text(the_process_run, test, out);
}

}  // namespace whetstone
