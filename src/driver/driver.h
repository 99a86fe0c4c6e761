// The benchmark driver: the order of everything a run does, calibration, the
// console result and the report appended to the results file.
#pragma once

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

// Report blocks.
void write_summary();
void write_figure(double figure);
void run_self_check();

// The results file. The report is built in memory as the run goes and reaches
// the file in one append when it is closed, so a report is never interleaved
// with another run's and a run that dies leaves no partial report. Every line
// break is written as CR LF.
bool open_results_file();
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool close_results_file();
const char* report_text();  // what has been written since the file was opened
