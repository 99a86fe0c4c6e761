// The multi-threaded rating: after the usual single-thread run, the same loops
// on N threads at once, each pinned to its own logical CPU, started together.
#pragma once

#include "../output/session_records.h"

#include <string>
#include <vector>

// Starts one thread per CPU of run.cpus; each pins itself, runs the
// self-checked workload (pass count 1, calibration attempt 1), waits until all
// are ready, then runs the reported loops with run.passes. Returns an empty
// text when every thread ran, else what went wrong (a thread that could not
// be started or pinned): then no thread ran its reported loops.
std::string run_threads(ThreadedRun& run);

// Per-thread MWIPS and self-check, the totals, the mean and the scaling.
void total_threads(ThreadedRun& run);

// After the single-thread reported run (the driver's run figures and this
// thread's loop table): the threaded run on `cpus` with the same pass count,
// its console block, and the driver's run figures made the totals. Returns an
// empty text, or what went wrong, when no figures of the threads exist.
std::string run_threaded(const std::vector<int>& cpus, ThreadedRun& run);
