// The record of a `whetstone ab` session, finished before any writer runs:
// the settings, each side's calibration and runs round by round, the rounds
// kept and dropped, and the paired analysis of each side against the first.
// Each writer (ab_writers.h) takes it whole and computes nothing.
#pragma once

#include "compare/paired.h"
#include "compare/significance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace whetstone {

// The version of the ab document's layout (ab_json); a reader checks it.
const int ab_schema_version = 1;

enum class RoundOrder { alternate, random };
const char* round_order_name(RoundOrder order);  // "alternate", "random"

struct AbSettings {
    int rounds = 0;
    double seconds = 0;       // target time of each run (and of the calibration)
    int cpu = -1;             // every run pinned there
    bool cpu_chosen = false;  // chosen by the program rather than by --cpu
    RoundOrder order = RoundOrder::alternate;
    std::uint64_t seed = 0;  // with the random order
    double threshold_pct = default_threshold_pct;
    std::optional<double> fail_if_slower_pct;  // none: no gate
    std::vector<std::string> child_options;    // given after --, to every run
    std::string results_file;                  // empty: the runs append no report
};

// One run of one side: a child process and what its JSON document said.
struct AbRun {
    int round = 0;     // from 1; 0 for the calibration
    int position = 0;  // its place in the round, from 1
    bool ok = false;   // it ran and gave its figures; else `failure` says why
    std::string failure;
    int exit_status = -1;  // -1 when a signal ended it or it never started
    int signal_number = 0;
    FigureSet figures{};
    double seconds = 0;  // the loops' total time
    int32_t passes = 0;
    bool passes_given = false;
    bool self_check_passed = true;
    std::vector<int> differing_tests;
    bool valid = false;                // the run's own verdict
    std::vector<std::string> reasons;  // of an estimate
    // Of those, the ones beyond the short target time and the self-check
    // (reasons_beyond_target_time): what makes the run worth naming.
    std::vector<std::string> other_reasons;
    std::string date;         // as the document gives it
    double wall_seconds = 0;  // from the child's start to its end, as ab saw it
};

struct AbSide {
    char letter = 'A';
    std::string program;  // as given
    std::string path;     // the absolute path that was run
    // The build as its document states it.
    std::string version, compiler, flags, target;
    std::vector<std::string> own_options;  // given to this side's runs alone
    int32_t passes = 0;                    // calibrated once, used by every round's run
    AbRun calibration;
    std::vector<AbRun> runs;  // one per round, in round order
    int failed_runs = 0;
    int failed_self_checks = 0;
    // Runs whose verdict was estimate for a reason other than the short
    // target time, which every run of a session of short runs shares.
    int estimates = 0;
};

struct AbDropped {
    int round = 0;
    std::string why;  // which side it lost, and why
};

// One side against the first (the baseline), over the rounds kept.
struct AbVersus {
    size_t side = 1;
    PairedComparison analysis;
    bool gated = false;  // --fail-if-slower judged it
    GateResult gate;
};

struct AbResult {
    AbSettings settings;
    std::vector<AbSide> sides;
    std::vector<std::vector<size_t>> orders;  // per round, the sides in the order run
    // Per round done, per side: its MWIPS over A's in that round; NaN for A
    // itself and where either run failed.
    std::vector<std::vector<double>> round_ratios;
    std::vector<int> kept_rounds;  // from 1
    std::vector<AbDropped> dropped;
    std::vector<AbVersus> versus;  // sides 2, 3, ... against side 1
    std::string date;              // the session's start, ISO 8601
    double seconds_waited = 0;     // from the first calibration to the last run's end
    bool interrupted = false;
    int rounds_done = 0;
};

// A side's name in the writers: "A", "B", ...
std::string side_name(const AbSide& side);

}  // namespace whetstone
