// The benchmark run as the options ask: the core's steps, in the core's
// order, with one calibration and any number of reported runs.
#pragma once

#include "../driver/driver.h"

#include <string>
#include <utility>
#include <vector>

// What the command line asks of the runs.
struct RunOptions {
    int repeat = 1;       // reported runs after one calibration
    double seconds = default_target_seconds;  // target time of each reported run
    std::string results_file = "Whets.txt";
    bool no_results = false;  // no report is written anywhere
    std::string json_file;    // empty: no JSON document; "-": standard output
    bool quiet = false;       // no console text; errors still on standard error
    // --threads: the CPUs of the threaded run, one thread on each; empty when
    // the run is single-threaded only.
    std::vector<int> thread_cpus;
    // --each-cpu: the CPUs run one by one, pinned; empty otherwise.
    std::vector<int> each_cpus;
    std::string label;                                         // --label; empty: none
    std::vector<std::pair<std::string, std::string>> context;  // --context KEY=VALUE, in order
    bool strict = false;  // --strict: an estimate fails as a wrong result does
};

// The exit statuses of a run with options.
const int exit_success = 0;
const int exit_output_failed = 1;  // a report or the JSON document could not be written
const int exit_usage = 2;
const int exit_wrong_result = 3;  // a self-check failed; with --strict, also an estimate

// Returns the exit status: exit_output_failed before exit_wrong_result when
// both apply.
int run_with_options(const RunOptions& options);

// The notes a report made with these options carries after its header line.
std::vector<std::string> report_notes_for(const RunOptions& options);
