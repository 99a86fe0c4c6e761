// The benchmark driver: the order of everything a run does, calibration, the
// console result and the report appended to the results file.
#pragma once

#include "../loops/loops.h"

#include <cstdint>
#include <ctime>

extern const char precision_text[];
extern const char optimisation_text[];

extern int32_t passes;
extern int32_t pass_scale;
extern int32_t calibration_attempt;
extern double mwips;
extern char run_date[32];

// Build settings: decimal texts read as base-10 integers at run time.
extern const char* ratings_setting_1;  // "2": the ratings block is written when both read 1
extern const char* ratings_setting_2;  // "1"
extern const char* precision_setting;  // "2": answer set 1 when it reads 1, else set 2

// Truncation toward zero to a 32-bit integer; a value out of range, or a NaN,
// gives the most negative integer, as the x86 conversion does.
int32_t truncate_to_int32(double value);

// The whole run; returns the exit status.
int run_benchmark();

void capture_run_date();
void format_run_date(const std::tm& local, char out[32]);
void calibrate();
void final_pass_count();
void compute_mwips();
// The MWIPS of a reported run of `run_passes` that took `total_seconds`; 0
// when no time was measured.
double mwips_of(int32_t run_passes, int32_t run_pass_scale, double total_seconds);

// Report blocks.
void write_summary();
void write_figure(double figure);
void run_self_check();

// The self-check's comparison of eight results (indexed 1 to 8) with the
// expected answers, as 17-decimal texts: which tests differed, how many, and
// both texts of each test.
struct SelfCheckOutcome {
    int32_t non_standard_count;
    bool differed[9];
    char result_text[9][result_text_size];
    char expected_text[9][result_text_size];
};
void check_results(const double result[9], SelfCheckOutcome& outcome);

// The results file. The report is built in memory as the run goes and reaches
// the file in one append when it is closed, so a report is never interleaved
// with another run's and a run that dies leaves no partial report. Every line
// break is written as CR LF.
bool open_results_file();
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool close_results_file();
const char* report_text();  // what has been written since the file was opened
