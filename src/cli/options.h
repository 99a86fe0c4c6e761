// The command line: the options record, and the parser that fills it.
#pragma once

#include "compare_command.h"

#include <string>
#include <vector>

struct Options {
    int repeat = 1;                        // reported runs after one calibration
    double seconds = 10;                   // target time of each reported run
    std::string results_file = "Whets.txt";
    bool no_results = false;               // no report is written anywhere
    std::string json_file;                 // empty: no JSON document
    // --threads: the CPUs of the threaded run, one thread on each; empty when
    // the run is single-threaded only.
    std::vector<int> thread_cpus;
    bool compare = false;                  // `whetstone compare`: no run, a comparison
    CompareOptions compare_options;
};

// The limits of the options' values.
const int repeat_limit = 1000;
const double seconds_minimum = 0.5;
const double seconds_maximum = 3600;

// Reads the arguments into `options`. Returns -1 when the benchmark is to run;
// otherwise the exit status of an invocation that ends here: 0 after --help or
// --version (their text on standard output), 2 after bad input (one line on
// standard error naming the option).
int parse_options(int argc, const char* const* argv, Options& options);

namespace CLI {
class Validator;
}
// CLI11's form of a check that returns "" or what is wrong with the text.
CLI::Validator validator(std::string (*check)(const std::string&), const char* name);

// Whether two names lead to the same file, existing or to be created.
bool same_file(const std::string& first, const std::string& second);

// The --version text: version, compiler, flags and target.
std::string version_text();
