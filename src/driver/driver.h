// The benchmark driver: the order of everything a run does, calibration, the
// console result and the report appended to the results file.
#pragma once

#include "loops/loops.h"

#include <cstdint>
#include <ctime>

extern const char precision_text[];
extern const char optimisation_text[];

extern int32_t passes;
extern int32_t pass_scale;
extern int32_t calibration_attempt;
extern double mwips;
extern char run_date[32];
extern int64_t run_time;  // the same moment in seconds since 1970, for dates in other formats
// Seconds to which the reported run is scaled: the standard run's target
// unless a caller sets another.
const double default_target_seconds = 10;
extern double target_seconds;

// Build settings: decimal texts read as base-10 integers at run time.
extern const char* ratings_setting_1;  // "2": the ratings block is written when both read 1
extern const char* ratings_setting_2;  // "1"
extern const char* precision_setting;  // "2": answer set 1 when it reads 1, else set 2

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
    int32_t rate_kind[9];  // 1: MFLOPS, 2: MOPS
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
extern RunFigures run_figures;

// Fills run_figures from LoopResults, passes, mwips and run_date.
void capture_run_figures();
// Fills `figures` from another table of loop figures and its MWIPS, with
// passes and run_date (a run on another thread, or figures totalled over
// several).
void capture_figures(RunFigures& figures, const LoopResultsTable& table, double run_mwips);

// The run's state as the layers above read and set it: through these, never
// through the globals themselves.
int32_t current_passes();
int32_t current_pass_scale();
const RunFigures& current_run_figures();
// The figures the report's summary and self-check are written from.
void set_run_figures(const RunFigures& figures);
void set_target_seconds(double seconds);
// The pass count of the reported run, calibrated elsewhere (by another process).
void set_pass_count(int32_t count);
void set_results_file_name(const char* name);  // null: no results file
// This thread's table of loop figures.
const LoopResultsTable& current_loop_results();

// The loops, with the table's total seconds started from zero.
void run_timed_loops(int32_t run_passes, int32_t run_pass_scale, int32_t attempt);
// For a thread of its own: the loops' lines stay off the console.
void hide_loop_lines();

// The whole run; returns the exit status.
int run_benchmark();

// The steps of a run, in the order run_benchmark takes them, for callers that
// run them another way (several reported runs after one calibration).
void print_banner();                  // the first console banner
void explain_results_file_failure();  // the console text when the file cannot be opened
void write_report_header();           // asterisk line, header and its notes
void calibrate_pass_count();          // "Calibrate" to the second banner
void reported_run();                  // loop table, MWIPS line, run_figures
void write_report_body();             // summary to the system lines
void write_system_lines();            // the report's last block: empty line, system lines

void capture_run_date();
void format_run_date(const std::tm& local, char out[32]);
void calibrate();
void final_pass_count();
void compute_mwips();
// The MWIPS of a reported run of `run_passes` that took `total_seconds`; 0
// when no time was measured.
double mwips_of(int32_t run_passes, int32_t run_pass_scale, double total_seconds);

// Report blocks, written from run_figures.
void write_summary();
void write_figure(double figure);
void run_self_check();
// The 17-decimal text of the answer expected of test 1 to 8.
void format_expected_text(int test, char out[result_text_size]);

// Lines added to a report right after its header line, each saying how the
// run differs from a standard one. None in a standard run.
const int report_note_limit = 8;
const int report_note_size = 600;  // a verdict with every reason fits
extern char report_notes[report_note_limit][report_note_size];
extern int32_t report_note_count;
void add_report_note(const char* text);
void clear_report_notes();

// The results file. The report is built in memory as the run goes and reaches
// the file in one append when it is saved (at the latest when the file is
// closed), so a report is never interleaved with another run's and a run that
// dies leaves no partial report. Every line break is written as CR LF.
// results_file_name is "Whets.txt" unless a caller names another; a null name
// keeps reports in memory only.
extern const char* results_file_name;
bool open_results_file();
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool save_report();           // appends the report so far and starts an empty one
bool close_results_file();    // saves the report and closes the file
void abandon_results_file();  // closes the file without the report begun
const char* report_text();    // what has been written since the report began
