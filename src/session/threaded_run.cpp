/*
 * Runs the timed loops on several pinned threads at once and combines their results into one set
 * of figures. run_threaded keeps the preceding single-threaded results for comparison, and
 * run_threads then starts one worker for each CPU. The workers meet at a gate, so that their
 * reported loops begin together or not at all. Each worker writes only to its own slot, and the
 * slots are read after all workers are joined, so they need no lock. The totals replace the
 * state's figures only when every thread ran.
 */
#include "threaded_run.h"
#include "driver/driver.h"
#include "output/threads_table.h"
#include "platform/platform.h"
#include "platform/platform_calls.h"
#include "run.h"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

namespace whetstone {

namespace {

// The start gate: every thread arrives once it is pinned and has run its
// self-checked workload; when all have arrived, all are let through together,
// or all are turned back when one could not be pinned or started.
class StartGate {
public:
    // `expected` must be the number of threads that will arrive; with fewer, the waiting ones are
    // released only by an abandon.
    explicit StartGate(int expected) : expected_(expected) {}

    // Returns true when the thread is to run its reported loops.
    bool arrive_and_wait(bool ready)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_ += 1;
        if (!ready) abandoned_ = true;
        if (arrived_ == expected_ || abandoned_) changed_.notify_all();
        // The condition is tested under the lock before sleeping and after each wake-up, so the
        // last thread to arrive does not sleep, and neither does one arriving after the gate was
        // abandoned.
        changed_.wait(lock, [this] { return arrived_ == expected_ || abandoned_; });
        // All threads get the same answer: the full count is reached only after the last has
        // reported, and the flag is never cleared.
        return !abandoned_;
    }

    // For the starting thread when a thread cannot be created: the others go home.
    void abandon()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int expected_;
    int arrived_ = 0;
    bool abandoned_ = false;
};

void run_one_thread(ThreadRun& thread, StartGate& gate, int32_t passes, int32_t pass_scale)
{
    // A new thread may start with the system's floating-point settings rather
    // than those the run set up (on 32-bit x86, 53-bit x87 precision).
    prepare_floating_point();
    hide_loop_lines();
    thread.pin_error = platform().pin_current_thread(thread.cpu);
    const bool pinned = thread.pin_error == 0;
    if (pinned) {
        // The workload the self-check examines: calibration attempt 1.
        run_timed_loops(1, pass_scale, 1);
    }
    // A thread that could not be pinned must still arrive, or the others would wait for it without
    // end.
    if (!gate.arrive_and_wait(pinned)) return;
    // Started after the gate, so that neither the self-checked workload nor the wait for the other
    // threads enters the share of the reported loops.
    watch_own_cpu();
    run_timed_loops(passes, pass_scale, 0);
    thread.results = current_loop_results();
    current_loop_shares(thread.loop_share);
    thread.share = thread.loop_share[0];
}

}  // namespace

Fallible run_threads(ThreadedRun& run)
{
    const int count = static_cast<int>(run.cpus.size());
    // Sized once, before any thread starts: the workers hold references to these elements, which a
    // later resize could move.
    run.threads.assign(static_cast<size_t>(count), ThreadRun());
    StartGate gate(count);
    std::vector<std::thread> workers;
    // With the room reserved, adding a worker needs no reallocation that could throw while earlier
    // threads are still joinable.
    workers.reserve(static_cast<size_t>(count));
    std::string failure;
    for (int k = 0; k < count; ++k) {
        ThreadRun& thread = run.threads[static_cast<size_t>(k)];
        thread.index = k + 1;
        thread.cpu = run.cpus[static_cast<size_t>(k)];
        try {
            workers.emplace_back(run_one_thread, std::ref(thread), std::ref(gate), run.passes,
                                 run.pass_scale);
        } catch (const std::system_error& error) {
            failure = "cannot start thread " + std::to_string(thread.index) + " for CPU " +
                      std::to_string(thread.cpu) + ": " + error.what();
            // The missing thread will never arrive, so without this the workers already started
            // would stay at the gate and the joins below would hang.
            gate.abandon();
            break;
        }
    }
    // Joined on the failure path too: the workers use `gate` and `run`, and destroying a joinable
    // std::thread ends the program.
    for (std::thread& worker : workers) worker.join();
    if (!failure.empty()) return Failure{exit_failed, failure};
    for (const ThreadRun& thread : run.threads) {
        if (thread.pin_error != 0) {
            return Failure{exit_failed, "cannot pin thread " + std::to_string(thread.index) +
                                            " to CPU " + std::to_string(thread.cpu) + ": " +
                                            platform().cpu_error_text(thread.pin_error)};
        }
    }
    return std::nullopt;
}

// Rates and operations add up, while times take the slowest thread, since the threads ran side by
// side. Two threads at 1000 and 1100 MFLOPS taking 1.2 and 1.3 seconds give 2100 and 1.3. Whatever
// is not reset here comes from `base`.
LoopResultsTable summed_tables(const LoopResultsTable& base,
                               const std::vector<const LoopResultsTable*>& tables)
{
    LoopResultsTable totals = base;
    for (int n = 1; n <= 8; ++n) {
        totals.mflops[n] = 0;
        totals.mops[n] = 0;
        totals.ops[n] = 0;
        totals.seconds[n] = 0;
    }
    totals.total_seconds = 0;
    for (const LoopResultsTable* own : tables) {
        for (int n = 1; n <= 8; ++n) {
            totals.mflops[n] += own->mflops[n];
            totals.mops[n] += own->mops[n];
            totals.ops[n] += own->ops[n];
            totals.seconds[n] = std::max(totals.seconds[n], own->seconds[n]);
        }
        totals.total_seconds = std::max(totals.total_seconds, own->total_seconds);
    }
    return totals;
}

// Returns true when the unit has at least one non-standard result, that is, when it counts as
// failed.
bool capture_unit_figures(const RunState& state, const LoopResultsTable& table, int32_t run_passes,
                          int32_t run_pass_scale, double& unit_mwips, RunFigures& figures)
{
    unit_mwips = mwips_of(run_passes, run_pass_scale, table.total_seconds);
    capture_figures(state, figures, table, unit_mwips);
    return figures.non_standard_count != 0;
}

void total_threads(const RunState& state, ThreadedRun& run)
{
    std::vector<const LoopResultsTable*> tables;
    run.total_mwips =
        capture_units(state, run.threads, run.passes, run.pass_scale, run.failed_threads, tables);
    run.totals = summed_tables(run.single_table, tables);
    const double count = static_cast<double>(run.threads.size());
    run.mean_mwips = count > 0 ? run.total_mwips / count : 0;
    // Four threads totalling 18000 MWIPS against 5000 for one give 18000 / (4 * 5000) = 0.9, where
    // 1 is perfect scaling. No threads or no single-thread figure gives 0 instead of a division by
    // zero.
    run.scaling =
        count > 0 && run.single_mwips > 0 ? run.total_mwips / (count * run.single_mwips) : 0;
    capture_figures(state, run.total_figures, run.totals, run.total_mwips);
}

Fallible run_threaded(RunState& state, const std::vector<int>& cpus, ThreadedRun& run)
{
    run.cpus = cpus;
    run.passes = state.passes;
    run.pass_scale = state.pass_scale;
    // The single-threaded results must be copied before the threads run, because the state's
    // figures are overwritten at the end. On a failure they are left as they were.
    run.single_table = current_loop_results();
    run.single_figures = state.run_figures;
    run.single_mwips = run.single_figures.mwips;
    if (Fallible failure = run_threads(run)) return failure;
    total_threads(state, run);
    write_threads(console_stream(state), run);
    state.run_figures = run.total_figures;
    return std::nullopt;
}

}  // namespace whetstone
