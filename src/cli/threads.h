// The multi-threaded rating: after the usual single-thread run, the same loops
// on N threads at once, each pinned to its own logical CPU, started together.
#pragma once

#include "../driver/driver.h"
#include "../loops/loops.h"

#include <cstdint>
#include <string>
#include <vector>

// The usable CPUs are those this process may run on; more threads than that
// are refused rather than doubled up on a CPU.
const int cpu_list_capacity = 4096;

// The logical CPUs this process may use, ascending; empty when the system
// cannot tell.
std::vector<int> usable_cpu_list();

// Reads the value of --threads: "all" or a whole number from 1 to the count of
// usable CPUs. Fills `cpus` with the first that many usable CPUs and returns
// an empty text, or returns the reason the value is refused.
std::string choose_thread_cpus(const std::string& value, const std::vector<int>& usable,
                               std::vector<int>& cpus);

// One thread of a threaded run: where it ran, its own figures and self-check.
struct ThreadRun {
    int index = 0;            // 1 to N
    int cpu = -1;
    int pin_error = 0;        // 0 when pinned to `cpu`, else the system's error code
    LoopResultsTable results{};  // its table after its reported run
    double mwips = 0;
    RunFigures figures{};     // its figures and self-check, as any run's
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
    std::vector<ThreadRun> threads;
    // The single-thread table with the rates and operations summed over the
    // threads, and the seconds of the slowest thread.
    LoopResultsTable totals{};
    RunFigures total_figures{};
    double total_mwips = 0;
    double mean_mwips = 0;
    double scaling = 0;            // total / (N x single); 0 without a single-thread figure
    int failed_threads = 0;        // threads whose self-check found a difference
};

// Starts one thread per CPU of run.cpus; each pins itself, runs the
// self-checked workload (pass count 1, calibration attempt 1), waits until all
// are ready, then runs the reported loops with run.passes. Returns an empty
// text when every thread ran, else what went wrong (a thread that could not
// be started or pinned): then no thread ran its reported loops.
std::string run_threads(ThreadedRun& run);

// Per-thread MWIPS and self-check, the totals, the mean and the scaling.
void total_threads(ThreadedRun& run);

// After the single-thread reported run (run_figures and this thread's
// LoopResults): the threaded run on `cpus` with the same pass count, its
// console block, and run_figures made the totals. Returns an empty text, or
// what went wrong, when no figures of the threads exist.
std::string run_threaded(const std::vector<int>& cpus, ThreadedRun& run);

// The report's body for a threaded run: the totals' summary, the self-check,
// a line for each thread whose results differed, the system lines.
void write_threaded_report_body(const ThreadedRun& run);

// The console block that follows the single-thread MWIPS line.
void print_threads(const ThreadedRun& run);

// The CPU list as the console and the report write it: "0,1", "0-7",
// "0,2,4-7" (a run of three or more consecutive CPUs as its range).
std::string cpu_list_text(const std::vector<int>& cpus);

// The report's added line: " Threads: 2 on CPUs 0,1; total ... scaling 0.997".
std::string threads_report_note(const ThreadedRun& run);

// " Thread 2 on CPU 1: results differed", for each thread whose self-check failed.
std::vector<std::string> failed_thread_lines(const ThreadedRun& run);
