// The records of one invocation's runs, data only: session/ fills them and
// every writer here reads them.
#pragma once

#include "../driver/driver.h"
#include "../loops/loops.h"

#include <cstdint>
#include <vector>

// Every reported run of an invocation, in order.
struct Session {
    std::vector<RunFigures> runs;
};

struct Statistics {
    int count = 0;
    double median = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double stddev = 0;  // sample standard deviation; 0 for a single value
    double spread = 0;  // (max - min) / median; not a number when the median is 0 and they differ
};

// Over repeated runs: per loop rate and for MWIPS.
struct SessionStatistics {
    Statistics mwips;
    Statistics loops[9];  // rate of loops 1 to 8, in the loop's own unit
};

// MWIPS moving by more than this between runs makes the figures unreliable.
const double mwips_spread_limit = 0.03;

// One thread of a threaded run: where it ran, its own figures and self-check.
struct ThreadRun {
    int index = 0;  // 1 to N
    int cpu = -1;
    int pin_error = 0;           // 0 when pinned to `cpu`, else the system's error code
    LoopResultsTable results{};  // its table after its reported run
    double mwips = 0;
    RunFigures figures{};           // its figures and self-check, as any run's
    bool results_differed = false;  // its self-check found a test that differed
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
