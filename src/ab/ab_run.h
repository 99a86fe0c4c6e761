// `whetstone ab PROGRAM_A PROGRAM_B [PROGRAM...]`: builds of this program run
// in turn on one CPU, round after round, and judged pair by pair. Its options
// are read in cli/ab_options.
#pragma once

#include "ab_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace whetstone {

// From the simulation of tests/unit/compare/paired_simulation.cpp: 10 rounds of 2 s
// runs find a real 1 % difference at 0.5 % run noise (p < 0.05, the interval
// clear of 1) in well over 90 % of sessions (docs/methodology.md).
const int default_ab_rounds = 10;
const double default_ab_seconds = 2;
const int most_ab_rounds = 1000;
const size_t most_ab_programs = 8;

struct AbOptions {
    std::vector<std::string> programs;
    std::vector<std::string> child_options;  // after --, given to every run
    // --side-option SIDE=ARG, as given: ARG to the runs of SIDE alone, after
    // the options for every run.
    std::vector<std::string> side_options;
    int rounds = default_ab_rounds;
    double seconds = default_ab_seconds;
    int cpu = -1;  // -1: the program chooses
    RoundOrder order = RoundOrder::alternate;
    bool seed_given = false;
    std::uint64_t seed = 0;
    double threshold_pct = default_threshold_pct;
    std::optional<double> fail_if_slower_pct;  // none: no gate
    std::string json_file;                     // empty: none; "-": standard output
    std::string html_file;                     // empty: none; "-": standard output
    bool markdown = false;
    bool csv = false;
    bool quiet = false;
    std::string results_file;  // --results FILE: every round's runs append their reports there
};

// The options a child is given by ab itself and so may not be given after --.
bool set_by_ab(const std::string& child_option);

// The sides of each round, in the order they run: for `alternate`, in the
// order given in odd rounds and reversed in even ones (A B, B A, A B, ...),
// so that over every two rounds each side has sat at each place once and a
// linear drift cancels; for `random`, an order drawn afresh each round from
// `seed`.
std::vector<std::vector<size_t>> round_orders(size_t sides, int rounds, RoundOrder order,
                                              std::uint64_t seed);

// How long a child may take before it is ended (SIGTERM, then SIGKILL) and
// counted as failed: a calibration (calibration_wall_seconds < 0), whose own
// search takes an unknown part of its time, 10 times `seconds` and a minute;
// a round's run, 5 times the longer of `seconds` and its side's calibration
// and 10 s. Generous: a run slowed by a busy machine is measured, not ended.
double ab_child_time_limit(double seconds, double calibration_wall_seconds);

// The CPU the runs are pinned to by default: the last this process may use
// (the first is the one the system most often gives its own work); -1 when
// the system does not say.
int default_ab_cpu(const std::vector<int>& usable);

// The whole session; returns the exit status: 0; 1 when a side could not be
// calibrated, a child could not be started, no round kept both sides or an
// output could not be written; 3 when a run's self-check failed; 4 when
// --fail-if-slower found a side slower, 5 when it could not judge one (1
// first, then 3, 4 and 5).
int run_ab(const AbOptions& options);

// The session's record from runs already made, as run_ab finishes it: the
// rounds that kept every side, the dropped ones and the analysis (for tests
// and for run_ab alike).
void finish_ab_result(AbResult& result);

}  // namespace whetstone
