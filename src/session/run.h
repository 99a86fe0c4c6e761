// The benchmark run as the options ask: the core's steps, in the core's
// order, with one calibration and any number of reported runs.
#pragma once

#include "repeat_until_stable.h"
#include "driver/driver.h"
#include "output/atomic_file.h"
#include "driver/exit_status.h"
#include "output/session_records.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace whetstone {

// What the command line asks of the runs.
struct RunOptions {
    int repeat = 1;                           // reported runs after one calibration
    double seconds = default_target_seconds;  // target time of each reported run
    std::string results_file = "Whets.txt";
    bool no_results = false;  // no report is written anywhere
    std::string json_file;    // empty: no JSON document; "-": standard output
    // The JSON document's format: ours, or Google Benchmark's for its tools.
    enum class JsonFormat { whetstone, google_benchmark } json_format = JsonFormat::whetstone;
    bool quiet = false;  // no console text; errors still on standard error
    // --repeat auto: a discarded warm-up run, then runs until the median
    // MWIPS is stable (session/repeat_until_stable.h), `repeat` at most.
    bool repeat_auto = false;
    double target_ci_pct = 1;
    // --threads: the CPUs of the threaded run, one thread on each; empty when
    // the run is single-threaded only.
    std::vector<int> thread_cpus;
    // --each-cpu: the CPUs run one by one, pinned; empty otherwise.
    std::vector<int> each_cpus;
    std::string label;                                         // --label; empty: none
    std::vector<std::pair<std::string, std::string>> context;  // --context KEY=VALUE, in order
    bool strict = false;  // --strict: an estimate fails as a wrong result does
    // --mpi: one rank of a cluster run (an MPI job); a rank this many percent
    // below the median MWIPS is named slow.
    bool mpi = false;
    double slow_percent = 10;
    // --deadline: the seconds a rank waits for the others at one step of
    // the job before it ends (cluster_deadline); 0: from --seconds.
    double deadline = 0;
    // --passes: the reported runs' pass count, given instead of calibrated
    // (a count an earlier run of the same build calibrated); 0: calibrate.
    int32_t given_passes = 0;
    // --no-pause: no closing pause of one second (a run started by another
    // program, not watched on a console).
    bool no_pause = false;
};

// The runs on `run`, the command's one run state: its last reported run's
// figures and system description stay there. Returns the exit status:
// exit_failed before exit_wrong_result when both apply.
int run_with_options(const RunOptions& options, RunState& run);

// What --repeat auto stops at, and where it stands after these runs.
StabilityTarget stability_target(const RunOptions& options);
StabilityCheck stability_of(const RunOptions& options, const std::vector<RunFigures>& runs);

// The notes a report made with these options carries after its header line.
std::vector<std::string> report_notes_for(const RunOptions& options);

// The steps a run with options shares with a cluster run's rank 0.
// Sets the run up as the options ask and checks every output before anything
// is measured: the failure when one cannot be written.
Fallible prepare_outputs(const RunOptions& options, RunState& run, AtomicFile& json_file);
// The session's console text as a stream: the one the run's console is
// (std::cout or std::cerr), or one that drops everything when it is null.
std::ostream& console_stream(const RunState& run);
// The JSON document of the runs of `run` (its pass count and system
// description); `cluster` with --mpi.
std::string session_json(const RunOptions& options, const RunState& run, const std::string& date,
                         const std::vector<RunFigures>& runs, const SessionStatistics* statistics,
                         const std::vector<ThreadedRun>& threaded, bool interrupted,
                         const ClusterRun* cluster, const Session* session = nullptr);
// Replaces the JSON file with the document, or says why it cannot.
Fallible commit_json(const RunOptions& options, const AtomicFile& json_file,
                     const std::string& document);

}  // namespace whetstone
