// The command line: the options record, and the parser that fills it.
#pragma once

#include "ab/ab_run.h"
#include "compare/run_compare.h"
#include "history/history.h"
#include "session/run.h"

#include <optional>
#include <string>

namespace whetstone {

// What the runs need (RunOptions), and whether the invocation is a comparison.
struct Options : RunOptions {
    bool compare = false;         // `whetstone compare`: no run, a comparison
    bool each_cpu_asked = false;  // --each-cpu, before the CPUs are known
    CompareOptions compare_options;
    bool history = false;  // `whetstone history`: no run, a history of stored runs
    HistoryOptions history_options;
    bool ab = false;  // `whetstone ab`: builds run in turn and judged pair by pair
    AbOptions ab_options;
};

// The limits of the options' values.
const int repeat_limit = 1000;
const double seconds_minimum = 0.5;
const double seconds_maximum = 3600;
const long passes_limit = 10000000;

// Reads the arguments into `options`. Returns no status when the command is
// to run; otherwise the exit status of an invocation that ends here:
// exit_success after --help or --version (their text on standard output),
// exit_usage after bad input (one line on standard error naming the option).
std::optional<int> parse_options(int argc, const char* const* argv, Options& options);

// The --version text's first lines: version, compiler, flags and target.
std::string version_text();

}  // namespace whetstone
