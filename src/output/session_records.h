// The records of one invocation's runs, data only: session/ fills them and
// every writer here reads them.
#pragma once

#include "driver/driver.h"
#include "loops/loops.h"
#include "platform/own_cpu.h"

#include "stats/descriptive.h"
#include "sysinfo/fingerprint.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace whetstone {

// Over repeated runs: per loop rate and for MWIPS.
struct SessionStatistics {
    Statistics mwips;
    Statistics loops[9];  // rate of loops 1 to 8, in the loop's own unit
};

// One thread of a threaded run: where it ran, its own figures and self-check.
struct ThreadRun {
    int index = 0;  // 1 to N
    int cpu = -1;
    int pin_error = 0;           // 0 when pinned to `cpu`, else the system's error code
    LoopResultsTable results{};  // its table after its reported run
    double mwips = 0;
    RunFigures figures{};           // its figures and self-check, as any run's
    bool results_differed = false;  // its self-check found a test that differed
    // What it got of its CPU in each loop (1 to 8) and over its run.
    OwnCpuShare loop_share[9];
    OwnCpuShare share;
};

// The threads together: what the report and the console show of them.
struct ThreadedRun {
    std::vector<int> cpus;
    int32_t passes = 0;
    int32_t pass_scale = 0;
    // The single-thread reported run of the same invocation.
    LoopResultsTable single_table{};
    double single_mwips = 0;
    RunFigures single_figures{};  // its figures loop by loop
    std::vector<ThreadRun> threads;
    // The single-thread table with the rates and operations summed over the
    // threads, and the seconds of the slowest thread.
    LoopResultsTable totals{};
    RunFigures total_figures{};
    double total_mwips = 0;
    double mean_mwips = 0;
    double scaling = 0;      // total / (N x single); 0 without a single-thread figure
    int failed_threads = 0;  // threads whose self-check found a difference
};

// One rank of a cluster run (an MPI job): where it ran, its own figures and
// self-check, and whether it was slow.
struct RankRun {
    int rank = 0;  // 0 to N - 1, as MPI numbers them
    std::string host;
    std::string cpu_line;  // the system description's CPU line on its host
    std::string affinity;  // the CPUs it could use, "0-3", before it pinned itself
    int cpu = -1;          // the CPU it pinned itself to
    // Its host's identity: the job rank that leads the ranks sharing the
    // host's memory (two hosts may carry one name).
    int node = 0;
    int affinity_cpus = 0;     // the CPUs of its affinity; 0 unknown
    int affinity_sharers = 1;  // the ranks of its host with the same affinity, itself included
    // Another rank of the job was pinned to its CPU on its host: its figures
    // are a share of that CPU, never a slow node's.
    bool shares_cpu = false;
    LoopResultsTable results{};  // its table after its reported run
    double mwips = 0;
    RunFigures figures{};           // its figures and self-check, as any run's
    bool results_differed = false;  // its self-check found a test that differed
    double below_median = 0;        // (median - mwips) / median; negative above it
    // The share of its reported run it spent runnable but waiting for its CPU,
    // which other tasks held; -1 could not be read, -2 not kept by the system.
    double waited = -1;
    // The share of its reported run it had its CPU: its own CPU time over
    // the elapsed time; -1 unknown.
    double cpu_share = -1;
    // The repeat, run by every rank together when a rank was over the limit:
    // its MWIPS (0 when there was none), how far below that run's median it
    // was, its wait, and `noise`, its own change between the two runs
    // (|repeat - first| / first).
    bool repeated = false;  // its host ran the repeat
    double repeat_mwips = 0;
    double repeat_below_median = 0;
    double repeat_waited = -1;
    double noise = 0;
    // Slow: over the limit in the reported run and again in the repeat. An
    // estimate: slow while other tasks were runnable on its CPU (it waited
    // more than cluster_wait_limit of either run) or while that could not be told.
    bool slow = false;
    bool estimate = false;
};

// A rank that waited longer than this share of its run had other tasks
// runnable on its CPU: its flag is an estimate.
const double cluster_wait_limit = 0.01;
// A rank that had its CPU for less than this share of its run (its own CPU
// time over the elapsed time) got too little of it for its figures to be
// the node's: the cluster's verdict is an estimate.
const double cluster_share_limit = 0.97;

// The ranks together: what rank 0 prints, reports and writes of them.
struct ClusterRun {
    int32_t passes = 0;
    int32_t pass_scale = 0;
    double slow_percent = 10;  // a rank this far below the median MWIPS is slow
    std::vector<RankRun> ranks;
    // Rank 0's table with the rates and operations summed over the ranks,
    // and the seconds of the slowest rank.
    LoopResultsTable totals{};
    RunFigures total_figures{};
    double total_mwips = 0;
    Statistics mwips;          // over the ranks: median, min, max, spread
    bool repeated = false;     // every rank ran again to confirm a rank over the limit
    double repeat_median = 0;  // the median MWIPS of that repeat
    int slow_ranks = 0;
    int failed_ranks = 0;  // ranks whose self-check found a difference
};

// Beyond these a run is an estimate.
// MWIPS over repeats: 1.4826 x the median absolute deviation / the median, a
// spread that does not grow with the number of runs (docs/methodology.md).
const double verdict_spread_limit = 0.015;
const double verdict_clock_limit = 0.05;  // |after - before| / before of the measured clock
// The share of its elapsed time a thread had its CPU, over its run, and over
// each loop of verdict_loop_seconds or more (shorter loops are too short for
// the CPU clock's grain on some systems); chosen from measurements on idle
// and disturbed CPUs (docs/methodology.md): idle runs had 99.7 % or more,
// each loop too, and a run's MWIPS fell as its share did.
const double verdict_share_limit = 0.99;
const double verdict_loop_share_limit = 0.98;
const double verdict_loop_seconds = 0.5;
// A timed run shorter than this share of its target: its calibration was disturbed.
const double verdict_short_run_limit = 0.9;

// The verdict of a session: "valid", or "estimate" with every reason that
// makes it one, and the notes that leave it alone but are stated when true.
struct RunVerdict {
    bool valid = true;
    std::vector<std::string> reasons;  // each cause present
    std::vector<std::string> notes;
};

const char cpus_not_pinned[] = "any";

// What was measured around one reported run, outside its timed intervals.
struct RunConditions {
    int32_t runnable_tasks = -1;   // across the system as the run began; -1 unknown
    int32_t runnable_others = -1;  // of those, the others that must share the CPUs used
    uint32_t mhz_before = 0;       // the effective clock just before and just after the run;
    uint32_t mhz_after = 0;        // 0 when not measured
    // The lowest of each measurement's ten trials: the estimate's own noise.
    uint32_t mhz_before_lowest = 0;
    uint32_t mhz_after_lowest = 0;
    // The share of the CPU each clock measurement had: a chain of additions
    // that lost its CPU measured the loss, not the clock.
    OwnCpuShare clock_share_before;
    OwnCpuShare clock_share_after;
    // What the run's thread got of its CPU in each loop (1 to 8) and from
    // the start of its first loop to the end of its last (`share`, and
    // loop_share[0] the same); all unknown when not watched.
    OwnCpuShare loop_share[9];
    OwnCpuShare share;
};

// The user's own description of a session: --label and --context.
struct SessionLabels {
    std::string label;                                         // empty: none
    std::vector<std::pair<std::string, std::string>> context;  // in the order given
};

// One CPU of an each-CPU session: a single-thread run pinned to it.
struct CpuRun {
    int cpu = -1;
    RunFigures figures{};
    bool slowest = false;
    bool fastest = false;
    bool below_median = false;  // more than the limit below the median of all CPUs
    double vs_median = 0;       // MWIPS / median MWIPS
};

// Every CPU of an each-CPU session, in the order run.
struct EachCpuSession {
    std::vector<CpuRun> cpus;
    double median_mwips = 0;
};

// An each-CPU run flags a CPU this far below the median of all CPUs.
const double each_cpu_slow_limit = 0.10;

// Everything one invocation measured and judged, which every writer reads.
struct Session {
    std::vector<RunFigures> runs;           // every reported run, in order
    std::vector<RunConditions> conditions;  // around each of them
    std::vector<RunVerdict> verdicts;       // each run's own verdict
    RunVerdict verdict;                     // the session's: every run's reasons and the spread
    MachineFingerprint machine{};
    std::string cpus_used;      // "0-3"; cpus_not_pinned when the run's thread is not pinned
    int32_t smt_used_cpu = -1;  // a used CPU that shares its core with smt_sibling; -1 none
    int32_t smt_sibling = -1;
    SessionLabels labels;
    EachCpuSession each_cpu;  // --each-cpu: the CPUs one by one
};

}  // namespace whetstone
