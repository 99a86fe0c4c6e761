// The benchmark run as the options ask: the core's steps, in the core's
// order, with one calibration and any number of reported runs.
#pragma once

#include "repeat_until_stable.h"
#include "../driver/driver.h"

#include <string>
#include <vector>

// What the command line asks of the runs.
struct RunOptions {
    int repeat = 1;       // reported runs after one calibration
    double seconds = 10;  // target time of each reported run
    std::string results_file = "Whets.txt";
    bool no_results = false;  // no report is written anywhere
    std::string json_file;    // empty: no JSON document; "-": standard output
    // The JSON document's format: ours, or Google Benchmark's for its tools.
    enum class JsonFormat { whetstone, google_benchmark } json_format = JsonFormat::whetstone;
    bool quiet = false;       // no console text; errors still on standard error
    // --repeat auto: a discarded warm-up run, then runs until the median
    // MWIPS is stable (session/repeat_until_stable.h), `repeat` at most.
    bool repeat_auto = false;
    double target_ci_pct = 1;
    // --threads: the CPUs of the threaded run, one thread on each; empty when
    // the run is single-threaded only.
    std::vector<int> thread_cpus;
};

// Returns the exit status.
int run_with_options(const RunOptions& options);

// What --repeat auto stops at, and where it stands after these runs.
StabilityTarget stability_target(const RunOptions& options);
StabilityCheck stability_of(const RunOptions& options, const std::vector<RunFigures>& runs);

// The notes a report made with these options carries after its header line.
std::vector<std::string> report_notes_for(const RunOptions& options);
