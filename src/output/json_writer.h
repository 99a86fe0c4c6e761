// The JSON document of an invocation (docs/results-formats.md): the program
// and its build, the machine, the settings, every run's figures and, over
// repeated runs, the statistics. It reads the same records as the console and
// the report and recomputes no figure.
#pragma once

#include "stats/median_interval.h"
#include "session_records.h"
#include "driver/driver.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace whetstone {

struct JsonProgram {
    std::string version, compiler, flags, target;
    std::string extended_precision;  // how N5 and N8 are computed: "x87", "double-double"
};

struct JsonContext {
    std::string date;  // ISO 8601 with the offset from UTC
    std::string host;
    uint32_t logical_cpus = 0;
    std::string governor;        // the CPU frequency governor; "" when not known
    SystemDescription system{};  // the run's system lines and the records they were made from
};

struct JsonUntilStable {
    double target_ci_pct = 1;
    int max_repeat = 30;
    bool stable = false;  // false: stopped at max_repeat
    MedianInterval mwips;
    double half_width_pct = 0;  // not a number: no 95 % interval
    int first_run = 1;          // the interval is of the runs from this one (from 1) on
    double trend_p = 1;         // Mann-Kendall over those runs
    std::string stopped;        // the console's line
    double drift_p = 1;         // their older half against their newer half
    double spread = 0;          // 1.4826 x MAD / median of those runs
};

struct JsonSettings {
    int32_t passes = 0;
    int32_t pass_scale = 0;
    bool passes_given = false;  // --passes: the count given, not calibrated
    double target_seconds = 10;
    int repeat = 1;
    int threads = 1;
    // A session of several runs ended by a signal: the runs done of `repeat`.
    bool interrupted = false;
    int runs_done = 0;
    // --repeat auto: where the runs stopped; empty otherwise.
    std::optional<JsonUntilStable> until_stable;
};

// The document's text. Statistics are given only with more than one run;
// `threaded`, with --threads, holds the threads of each run, in run order;
// `cluster`, with --mpi, the ranks of the one run. `session`, when given,
// adds the machine's fingerprint, the labels, the verdicts, what was measured
// around each run and an each-CPU session.
std::string results_json(const JsonProgram& program, const JsonContext& context,
                         const JsonSettings& settings, const std::vector<RunFigures>& runs,
                         const SessionStatistics* statistics,
                         const std::vector<ThreadedRun>* threaded = nullptr,
                         const ClusterRun* cluster = nullptr, const Session* session = nullptr);

// ISO 8601 local time with its offset, such as 2026-12-13T21:15:03+01:00.
std::string iso_8601_local(std::time_t moment);

}  // namespace whetstone
