/*
 * Runs the benchmark loops on several pinned threads at once and rates them together. run_threaded
 * drives the sequence: it takes the preceding single-thread run from the globals, lets run_threads
 * start the workers and join them, has total_threads combine their tables, prints the block and
 * finally puts the totals into run_figures. The workers share a StartGate, which either lets all
 * of them into the reported loops or turns all of them back. Each worker writes only its own
 * ThreadRun, and the starting thread reads the outcome after joining, so the results need no lock.
 */
#include "threads.h"
#include "../driver/driver.h"
#include "../platform/platform.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The start gate: every thread arrives once it is pinned and has run its
// self-checked workload; when all have arrived, all are let through together,
// or all are turned back when one could not be pinned or started.
class StartGate {
public:
    // The count must equal the number of threads that will arrive, each exactly once; otherwise
    // the waiters are freed only by abandon().
    explicit StartGate(int expected) : expected_(expected) {}

    // Returns true when the thread is to run its reported loops.
    bool arrive_and_wait(bool ready)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_ += 1;
        // One thread that is not ready turns back the whole group, including those that arrive
        // later.
        if (!ready) abandoned_ = true;
        if (arrived_ == expected_ || abandoned_) changed_.notify_all();
        // With three threads, the first two wait at counts 1 and 2; the third makes it 3, wakes
        // them and passes without sleeping. The condition is tested again after each wake-up, so a
        // spurious one lets nobody through.
        changed_.wait(lock, [this] { return arrived_ == expected_ || abandoned_; });
        // Every thread gets the same answer: a full count means that no thread is left to abandon
        // the gate, and a thread that could not be created keeps the count from ever being full.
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
    loop_lines_printed = false;
    thread.pin_error = pin_current_thread(thread.cpu);
    const bool pinned = thread.pin_error == 0;
    // A thread that could not be pinned skips the workload but still arrives at the gate, since
    // its arrival is what turns the others back.
    if (pinned) {
        // The workload the self-check examines: calibration attempt 1.
        LoopResults.total_seconds = 0;
        run_loops(1, pass_scale, 1);
    }
    if (!gate.arrive_and_wait(pinned)) return;
    // Drops the seconds of the self-checked workload, because total_threads computes the thread's
    // MWIPS from this total.
    LoopResults.total_seconds = 0;
    run_loops(passes, pass_scale, 0);
    // Copied out before the thread ends, for the starting thread to read after the join.
    thread.results = LoopResults;
}

bool is_whole_number(const std::string& text)
{
    // Nine digits give at most 999999999, which fits a 32-bit int, so the later std::stoi cannot
    // overflow. An empty text, "-2", "+2" and "2.5" are refused.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<int> usable_cpu_list()
{
    std::vector<int> cpus(cpu_list_capacity);
    const int count = usable_cpus(cpus.data(), cpu_list_capacity);
    // Trims the buffer to the entries filled in. A negative count becomes 0 and gives an empty
    // list, and a count above the capacity is cut to it.
    cpus.resize(static_cast<size_t>(std::min(std::max(count, 0), cpu_list_capacity)));
    return cpus;
}

std::string choose_thread_cpus(const std::string& value, const std::vector<int>& usable,
                               std::vector<int>& cpus)
{
    // Cleared first, so a refused value leaves the list empty. With usable CPUs 0, 2, 4 and 6, the
    // value "2" gives 0 and 2, "all" gives all four, and "5" is refused.
    cpus.clear();
    const int available = static_cast<int>(usable.size());
    if (available == 0) return "the system does not tell which CPUs this process may use";
    int count = 0;
    if (value == "all") {
        count = available;
    } else if (is_whole_number(value)) {
        count = std::stoi(value);
    } else {
        return "'" + value + "' is not a thread count: give a whole number from 1 to " +
               std::to_string(available) + ", or all";
    }
    // Only zero gets here, written as "0" or "00", since a sign has already been refused as not a
    // whole number.
    if (count < 1) {
        return "0 threads: give a whole number from 1 to " + std::to_string(available) + ", or all";
    }
    if (count > available) {
        return std::to_string(count) + " threads, but this process may use only " +
               std::to_string(available) + " logical CPU" + (available == 1 ? "" : "s") + " (" +
               cpu_list_text(usable) + "): give at most " + std::to_string(available) + ", or all";
    }
    // The checks above keep count between 1 and the size of the list, so the range stays inside
    // it.
    cpus.assign(usable.begin(), usable.begin() + count);
    return "";
}

std::string run_threads(ThreadedRun& run)
{
    const int count = static_cast<int>(run.cpus.size());
    // Given its full size before the first start: the workers hold references to these elements,
    // so the vector must not be resized until they are joined.
    run.threads.assign(static_cast<size_t>(count), ThreadRun());
    StartGate gate(count);
    std::vector<std::thread> workers;
    // Storage is obtained before any thread exists, so adding a worker never has to move the
    // earlier ones.
    workers.reserve(static_cast<size_t>(count));
    std::string failure;
    for (int k = 0; k < count; ++k) {
        ThreadRun& thread = run.threads[static_cast<size_t>(k)];
        thread.index = k + 1;
        thread.cpu = run.cpus[static_cast<size_t>(k)];
        try {
            // std::thread copies its arguments; std::ref makes the worker use this ThreadRun and
            // this gate instead. Both outlive the worker because it is joined before the function
            // returns.
            workers.emplace_back(run_one_thread, std::ref(thread), std::ref(gate), run.passes,
                                 run.pass_scale);
        } catch (const std::system_error& error) {
            failure = "cannot start thread " + std::to_string(thread.index) + " for CPU " +
                      std::to_string(thread.cpu) + ": " + error.what();
            // Has to come before the joins. The threads already started are waiting for a count
            // that can no longer be reached, and joining them would never end.
            gate.abandon();
            break;
        }
    }
    for (std::thread& worker : workers) worker.join();
    if (!failure.empty()) return failure;
    // A failed start is reported ahead of any pin error; among pin errors, the thread with the
    // lowest index is named.
    for (const ThreadRun& thread : run.threads) {
        if (thread.pin_error != 0) {
            return "cannot pin thread " + std::to_string(thread.index) + " to CPU " +
                   std::to_string(thread.cpu) + ": " + cpu_error_text(thread.pin_error);
        }
    }
    return "";
}

// Needs the tables of a run_threads call that succeeded. With a single-thread figure of 3000 MWIPS
// and two threads at 3000 and 2900, the total is 5900, the mean 2950 and the scaling 5900 / 6000,
// about 0.983.
void total_threads(ThreadedRun& run)
{
    LoopResultsTable& totals = run.totals;
    // Starting from the single-thread table keeps whatever else it holds; only the fields that are
    // combined below are zeroed.
    totals = run.single_table;
    for (int n = 1; n <= 8; ++n) {
        totals.mflops[n] = 0;
        totals.mops[n] = 0;
        totals.ops[n] = 0;
        totals.seconds[n] = 0;
    }
    totals.total_seconds = 0;
    run.total_mwips = 0;
    run.failed_threads = 0;
    for (ThreadRun& thread : run.threads) {
        const LoopResultsTable& own = thread.results;
        thread.mwips = mwips_of(run.passes, run.pass_scale, own.total_seconds);
        capture_figures(thread.figures, own, thread.mwips);
        // Relies on capture_figures having just filled in the thread's self-check.
        thread.results_differed = thread.figures.non_standard_count != 0;
        if (thread.results_differed) run.failed_threads += 1;

        run.total_mwips += thread.mwips;
        for (int n = 1; n <= 8; ++n) {
            totals.mflops[n] += own.mflops[n];
            totals.mops[n] += own.mops[n];
            totals.ops[n] += own.ops[n];
            // The threads run side by side, so their times overlap: 10.0 and 10.4 seconds make
            // 10.4, not 20.4.
            totals.seconds[n] = std::max(totals.seconds[n], own.seconds[n]);
        }
        // This is the largest of the threads' own totals, not the sum of the loop maxima above,
        // which can be greater when different threads are slowest in different loops.
        totals.total_seconds = std::max(totals.total_seconds, own.total_seconds);
    }
    const double count = static_cast<double>(run.threads.size());
    run.mean_mwips = count > 0 ? run.total_mwips / count : 0;
    // Without threads or without a positive single-thread figure the scaling is 0, which avoids a
    // division by zero.
    run.scaling = count > 0 && run.single_mwips > 0 ? run.total_mwips / (count * run.single_mwips) : 0;
    // The summed MWIPS is passed in, not worked out from the slowest thread's seconds.
    capture_figures(run.total_figures, totals, run.total_mwips);
}

std::string run_threaded(const std::vector<int>& cpus, ThreadedRun& run)
{
    run.cpus = cpus;
    run.passes = passes;
    run.pass_scale = pass_scale;
    run.single_table = LoopResults;
    // Read before the end of this function, where run_figures is overwritten with the totals.
    run.single_mwips = run_figures.mwips;
    const std::string failure = run_threads(run);
    if (!failure.empty()) return failure;
    total_threads(run);
    print_threads(run);
    // Reached only on success, so after a failure run_figures still describes the single-thread
    // run.
    run_figures = run.total_figures;
    return "";
}

void write_threaded_report_body(const ThreadedRun& run)
{
    write_summary();
    run_self_check();
    for (const std::string& line : failed_thread_lines(run)) report_printf("%s\n", line.c_str());
    write_system_lines();
}

std::string cpu_list_text(const std::vector<int>& cpus)
{
    std::string text;
    // The step differs by case, so the body advances k itself. For 0,1,2,5,6 the first pass writes
    // "0-2" and moves to the 5; the next two write "5" and "6", giving "0-2,5,6".
    for (size_t k = 0; k < cpus.size();) {
        // A run of three or more consecutive CPUs is written as its range.
        size_t end = k;
        while (end + 1 < cpus.size() && cpus[end + 1] == cpus[end] + 1) ++end;
        if (!text.empty()) text += ",";
        // An end two places past k means at least three CPUs. A pair is written as two numbers,
        // the second in the next pass.
        if (end >= k + 2) {
            text += std::to_string(cpus[k]) + "-" + std::to_string(cpus[end]);
            k = end + 1;
        } else {
            text += std::to_string(cpus[k]);
            k += 1;
        }
    }
    return text;
}

std::string threads_report_note(const ThreadedRun& run)
{
    const std::string cpus = cpu_list_text(run.cpus);
    char line[200];
    // Only the figures go through the fixed buffer; the CPU list, whose length depends on the
    // thread count, is joined as a string.
    std::snprintf(line, sizeof line,
                  "; total %.1f MWIPS, single-thread %.1f MWIPS, scaling %.3f", run.total_mwips,
                  run.single_mwips, run.scaling);
    return " Threads: " + std::to_string(run.threads.size()) + " on CPUs " + cpus + line;
}

std::vector<std::string> failed_thread_lines(const ThreadedRun& run)
{
    std::vector<std::string> lines;
    for (const ThreadRun& thread : run.threads) {
        if (!thread.results_differed) continue;
        char line[80];
        std::snprintf(line, sizeof line, " Thread %d on CPU %d: results differed", thread.index,
                      thread.cpu);
        lines.push_back(line);
    }
    return lines;
}

// Laid out in the columns of the single-thread table above it: rates end
// under MFLOPS and MOPS, MWIPS under the MWIPS figure, seconds under Seconds.
void print_threads(const ThreadedRun& run)
{
    const int count = static_cast<int>(run.threads.size());
    std::printf("\nThreads: %d on CPUs %s, %d passes (x 100) each, started together\n\n", count,
                cpu_list_text(run.cpus).c_str(), run.passes);
    for (const ThreadRun& thread : run.threads) {
        char label[40];
        std::snprintf(label, sizeof label, "Thread %d, CPU %d", thread.index, thread.cpu);
        // The widths 17, 39 and 19 end the MWIPS at column 56 and the seconds at column 75, as in
        // the rows below.
        std::printf("%-17s%39.3f%19.3f%s\n", label, thread.mwips, thread.results.total_seconds,
                    thread.results_differed ? "   results differed" : "");
    }

    std::printf("\n%-50s%s\n\n", "Loop totals over the threads", "MFLOPS      MOPS   Seconds");
    const RunFigures& totals = run.total_figures;
    for (int n = 1; n <= 8; ++n) {
        // Kind 1 ends its rate at column 56, under MFLOPS; any other kind ends at 66, under MOPS.
        // The padding makes both rows 75 wide, so the seconds line up.
        if (totals.rate_kind[n] == 1) {
            std::printf("%-17s%29s %9.3f          %9.3f\n", totals.heading[n], "", totals.rate[n],
                        totals.seconds[n]);
        } else {
            std::printf("%-17s%29s           %9.3f%9.3f\n", totals.heading[n], "", totals.rate[n],
                        totals.seconds[n]);
        }
    }
    std::printf("\n%-17s%39.3f%19.3f\n", "Total MWIPS", run.total_mwips, totals.total_seconds);
    std::printf("%-17s%39.3f\n", "Mean per thread", run.mean_mwips);
    std::printf("%-17s%39.3f   total / (%d x single-thread %.3f)\n\n", "Scaling", run.scaling,
                count, run.single_mwips);

    for (const ThreadRun& thread : run.threads) {
        if (!thread.results_differed) continue;
        std::printf("Thread %d on CPU %d: results differed\n", thread.index, thread.cpu);
        for (int32_t k = 0; k < thread.figures.self_check_line_count; ++k)
            std::printf(" %s\n", thread.figures.self_check_lines[k]);
    }
    // Depends on total_threads having counted the differing threads; it is printed only when there
    // were none.
    if (run.failed_threads == 0) std::printf("Every thread's numeric results were as expected\n");
    std::fflush(stdout);
}
