// What the console and the report show of a threaded run.
#pragma once

#include "session_records.h"

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

// The report's body of runs made together, from the totals' figures (in
// state.run_figures): the summary, the self-check, `lines` (what set a thread
// or rank apart), the system lines.
void write_totals_report_body(RunState& state, const std::vector<std::string>& lines);

// The report's body for a threaded run: the totals' summary, the self-check,
// a line for each thread whose results differed, the system lines.
void write_threaded_report_body(RunState& state, const ThreadedRun& run);

// Below this scaling the console warns that the machine did not run the
// threads at full speed.
const double scaling_warning_below = 0.8;

// The console block that follows the single-thread MWIPS line; a warning in
// plain words when the scaling is below scaling_warning_below.
void write_threads(std::ostream& out, const ThreadedRun& run);

// The CPU list as the console and the report write it: "0,1", "0-7",
// "0,2,4-7" (a run of three or more consecutive CPUs as its range).
std::string cpu_list_text(const std::vector<int>& cpus);

// The report's added line: " Threads: 2 on CPUs 0,1; total ... scaling 0.997".
std::string threads_report_note(const ThreadedRun& run);

// " Thread 2 on CPU 1: results differed", for each thread whose self-check failed.
std::vector<std::string> failed_thread_lines(const ThreadedRun& run);

}  // namespace whetstone
