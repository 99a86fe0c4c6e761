// The multi-threaded rating: after the usual single-thread run, the same loops
// on N threads at once, each pinned to its own logical CPU, started together.
#pragma once

#include "output/failure.h"
#include "output/session_records.h"

#include <string>
#include <vector>

namespace whetstone {

// Starts one thread per CPU of run.cpus; each pins itself, runs the
// self-checked workload (pass count 1, calibration attempt 1), waits until all
// are ready, then runs the reported loops with run.passes. Returns nothing
// when every thread ran, else the failure saying what went wrong (a thread
// that could not be started or pinned): then no thread ran its reported loops.
Fallible run_threads(ThreadedRun& run);

// `base` with the rates and operations summed over `tables` and the seconds
// of the slowest: the totals of loops run together (threads, ranks).
LoopResultsTable summed_tables(const LoopResultsTable& base,
                               const std::vector<const LoopResultsTable*>& tables);

// One thread's or rank's MWIPS and figures from its own table, dated and
// checked as `state`'s run; returns whether its self-check found a test that
// differed.
bool capture_unit_figures(const RunState& state, const LoopResultsTable& table, int32_t run_passes,
                          int32_t run_pass_scale, double& unit_mwips, RunFigures& figures);

// Every unit's (ThreadRun's, RankRun's) MWIPS, figures and self-check from its
// table. Returns their MWIPS summed; `failed` counts those whose results
// differed and `tables` lists their tables, in order.
template <typename Unit>
double capture_units(const RunState& state, std::vector<Unit>& units, int32_t run_passes,
                     int32_t run_pass_scale, int& failed,
                     std::vector<const LoopResultsTable*>& tables)
{
    double total = 0;
    failed = 0;
    tables.clear();
    for (Unit& unit : units) {
        unit.results_differed = capture_unit_figures(state, unit.results, run_passes,
                                                     run_pass_scale, unit.mwips, unit.figures);
        if (unit.results_differed) failed += 1;
        total += unit.mwips;
        tables.push_back(&unit.results);
    }
    return total;
}

// Per-thread MWIPS and self-check, the totals, the mean and the scaling.
void total_threads(const RunState& state, ThreadedRun& run);

// After the single-thread reported run (state.run_figures and this thread's
// loop table): the threaded run on `cpus` with the same pass count, its
// console block, and state.run_figures made the totals. Returns
// nothing, or the failure saying what went wrong, when no figures of the
// threads exist.
Fallible run_threaded(RunState& state, const std::vector<int>& cpus, ThreadedRun& run);

}  // namespace whetstone
