// The benchmark driver: the order of everything a run does, calibration, the
// console result and the report appended to the results file.
#pragma once

#include "exit_status.h"
#include "loops/loops.h"
#include "sysinfo/sysinfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace whetstone {

extern const char precision_text[];
extern const char optimisation_text[];

// Seconds to which the reported run is scaled: the standard run's target
// unless a caller sets another.
constexpr double default_target_seconds = 10;
// Truncation toward zero to a 32-bit integer; a value out of range, or a NaN,
// gives the most negative integer, as the x86 conversion does.
int32_t truncate_to_int32(double value);

// The figures of one reported run, captured once when it ends. Every writer
// reads them from here (the console's MWIPS line, the report's summary and
// self-check, and writers outside the core), so no writer recomputes a figure.
const int summary_figure_count = 11;
const int self_check_line_size = 128;
struct RunFigures {
    char run_date[32];  // ctime text with its line break
    int64_t run_time;   // the same moment in seconds since 1970
    int32_t passes;
    int32_t pass_scale;
    double target_seconds;
    char heading[9][18];  // loops 1 to 8
    double result[9];
    char result_text[9][result_text_size];  // "%24.17f" text, right-aligned
    double ops[9];
    double seconds[9];
    double rate[9];
    RateKind rate_kind[9];
    double total_seconds;
    double check_sum;
    double mwips;
    // The report's summary line, in its column order: MFLOPS Gmean, Vax MIPS,
    // MWIPS, MFLOPS 1, 2 and 3 (loops 1, 2, 6), then the MOPS of loops 5, 8,
    // 4, 3 and 7.
    double summary[summary_figure_count];
    // The self-check: per test, whether it differed and the text expected.
    bool non_standard[9];
    char expected_text[9][result_text_size];
    int32_t non_standard_count;
    char self_check_lines[8][self_check_line_size];  // without line breaks
    int32_t self_check_line_count;
};

// Lines added to a report right after its header line, each saying how the
// run differs from a standard one. None in a standard run.
const int report_note_limit = 8;
const int report_note_size = 600;  // a verdict with every reason fits

// The report being built in memory and the results file it goes to.
struct ReportState {
    // Room for far more than the longest report (the eleven summary figures at
    // their widest are about 3.5 KB); a report that does not fit is not
    // written at all rather than cut short.
    char report_buffer[32768];
    size_t report_length;
    bool report_overflowed;
    int results_file;  // the platform's handle; negative when not open
};

// The state of one run of the benchmark: what the driver's procedures read
// and change, handed to each of them. The command's top owns one (main, the
// session of a run with options, a cluster run's rank) and hands it down; a
// test makes its own. The loops' table and timer are not here: they belong to
// the thread that runs the loops (loops.h).
struct RunState {
    int32_t passes = 1;
    int32_t pass_scale = 100;
    int32_t calibration_attempt = 1;
    double mwips = 0;
    char run_date[32] = {};
    int64_t run_time = 0;  // the same moment in seconds since 1970, for dates in other formats
    double target_seconds = default_target_seconds;
    RunFigures run_figures = {};
    char report_notes[report_note_limit][report_note_size] = {};
    int32_t report_note_count = 0;
    // "Whets.txt" unless a caller names another; null keeps reports in memory only.
    const char* results_file_name = "Whets.txt";
    ReportState report = {{}, 0, false, -1};
    SystemDescription system = {};
    // Where the console text goes: standard output, unless the session sends
    // it to standard error (an output of its own takes standard output) or,
    // null, nowhere (--quiet).
    std::FILE* console = stdout;
    // Build settings: decimal texts read as base-10 integers at run time.
    const char* ratings_setting_1 = "2";  // the ratings block is written when both read 1
    const char* ratings_setting_2 = "1";
    const char* precision_setting = "2";  // answer set 1 when it reads 1, else set 2
};

// Fills run.run_figures from the thread's LoopResults, run.passes, run.mwips
// and run.run_date.
void capture_run_figures(RunState& run);
// Fills `figures` from another table of loop figures and its MWIPS, with
// the run's passes and run_date (a run on another thread, or figures
// totalled over several).
void capture_figures(const RunState& run, RunFigures& figures, const LoopResultsTable& table,
                     double run_mwips);

// This thread's table of loop figures.
const LoopResultsTable& current_loop_results();

// The loops, with the table's total seconds started from zero.
void run_timed_loops(int32_t run_passes, int32_t run_pass_scale, int32_t attempt);
// From now on this thread's reported runs read what it got of its CPU
// between their loops (loops.h); and what it got in each loop of its latest
// reported run (1 to 8) and from the start of its first loop to the end of
// its last (0), empty figures while unwatched.
void watch_own_cpu();
void current_loop_shares(OwnCpuShare shares[9]);
// For a thread of its own: the loops' lines stay off the console.
void hide_loop_lines();
// The run's console (RunState::console), which this thread's loop lines
// follow; null hides them.
void set_console(RunState& run, std::FILE* console);
// Console text, written as printf writes it, or nowhere when the console is null.
void console_printf(const RunState& run, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void flush_console(const RunState& run);

// The whole run; returns the exit status: exit_success, or exit_failed when
// the report could not be written.
int run_benchmark(RunState& run);

// The steps of a run, in the order run_benchmark takes them, for callers that
// run them another way (several reported runs after one calibration).
void print_banner(const RunState& run);  // the first console banner
void explain_results_file_failure(
    const RunState& run);                  // the console text when the file cannot be opened
void write_report_header(RunState& run);   // asterisk line, header and its notes
void calibrate_pass_count(RunState& run);  // "Calibrate" to the second banner
// Instead of the calibration, a pass count measured before (by a run of the
// same build): the first calibration attempt alone, whose results the
// self-check reads, then the count given and the second banner.
void use_given_pass_count(RunState& run, int32_t given_passes);
void reported_run(RunState& run);        // loop table, MWIPS line, run_figures
void write_report_body(RunState& run);   // summary to the system lines
void write_system_lines(RunState& run);  // the report's last block: empty line, system lines

void capture_run_date(RunState& run);
void format_run_date(const std::tm& local, char out[32]);
void calibrate(RunState& run);
void final_pass_count(RunState& run);
void compute_mwips(RunState& run);
// The MWIPS of a reported run of `run_passes` that took `total_seconds`; 0
// when no time was measured.
double mwips_of(int32_t run_passes, int32_t run_pass_scale, double total_seconds);

// Report blocks, written from run.run_figures.
void write_summary(RunState& run);
void write_figure(RunState& run, double figure);
void run_self_check(RunState& run);
// The 17-decimal text of the answer expected of test 1 to 8.
void format_expected_text(const RunState& run, int test, char out[result_text_size]);

void add_report_note(RunState& run, const char* text);
void clear_report_notes(RunState& run);

// The results file. The report is built in memory as the run goes and reaches
// the file in one append when it is saved (at the latest when the file is
// closed), so a report is never interleaved with another run's and a run that
// dies leaves no partial report. Every line break is written as CR LF.
// The file is run.results_file_name.
bool open_results_file(RunState& run);
void report_printf(RunState& run, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool save_report(RunState& run);               // appends the report so far and starts an empty one
bool close_results_file(RunState& run);        // saves the report and closes the file
void abandon_results_file(RunState& run);      // closes the file without the report begun
const char* report_text(const RunState& run);  // what has been written since the report began

}  // namespace whetstone
