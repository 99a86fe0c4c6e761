/*
 * Replaces the eight loops with scripted ones: run_loops copies the figures a test has set in
 * fake_loops into LoopResults and books the call. A call from a thread the fake has pinned is
 * booked under its CPU, another under its place in the call order. A mutex is held through the
 * whole call, because the threads share the script, its counters and the fake clock. A test resets
 * first and then scripts, since the reset wipes the script.
 */
#include "fake_loops.h"
#include "fake_platform.h"
#include "fake_threads.h"
#include "loops/loop_table.h"
#include "loops/loops.h"
#include "platform/platform_calls.h"
#include "test_support.h"

#include <cstring>
#include <mutex>

using namespace whetstone;

FakeLoops fake_loops;

namespace {

std::mutex fake_loops_mutex;

void fill_table(int32_t calibration_attempt, int cpu)
{
    if (calibration_attempt == 1) {
        for (int n = 1; n <= 8; ++n) LoopResults.result[n] = fake_loops.result[n];
        // An unpinned thread has CPU -1, which is also wrong_cpu after a reset, so without the
        // first test the two would match.
        if (cpu >= 0 && cpu == fake_loops.wrong_cpu) {
            const int n = fake_loops.wrong_test;
            // The added 1.0 moves a result of 0 as well: 0 becomes 1, and 2 becomes 4.
            LoopResults.result[n] = LoopResults.result[n] * 1.5 + 1.0;
        }
    }
    if (calibration_attempt != 0) return;
    for (int n = 1; n <= 8; ++n) {
        std::strcpy(LoopResults.heading[n], loop_info[n].heading);
        LoopResults.rate_kind[n] = loop_info[n].rate_kind;
        if (LoopResults.rate_kind[n] == RateKind::mflops) {
            LoopResults.mflops[n] = fake_loops.rate[n];
        } else {
            LoopResults.mops[n] = fake_loops.rate[n];
        }
        LoopResults.seconds[n] = 0;
    }
}

// A watched reported run's loops take their share of `seconds` on the fake
// counter, read as the loops would be, before and after each.
void pass_the_time(int32_t calibration_attempt, double seconds)
{
    if (calibration_attempt != 0 || !own_cpu_watched) return;
    for (int n = 1; n <= 8; ++n) {
        platform().read_own_cpu(OwnCpuReadings.before[n]);
        // At 1 MHz, a run of 4 seconds moves the counter by 500000 for each loop.
        fake.counter += static_cast<int64_t>(seconds / 8 * static_cast<double>(fake.frequency));
        platform().read_own_cpu(OwnCpuReadings.after[n]);
    }
}

}  // namespace

void reset_fake_loops()
{
    std::memset(&fake_loops, 0, sizeof fake_loops);
    fake_loops.check_sum = 1.0;
    // Zero would name CPU 0 as the wrong one.
    fake_loops.wrong_cpu = -1;
}

void whetstone::run_loops(int32_t passes, int32_t pass_scale, int32_t calibration_attempt)
{
    std::lock_guard<std::mutex> lock(fake_loops_mutex);
    const int cpu = fake_pinned_cpu;
    if (fake_loops.fill_results) fill_table(calibration_attempt, cpu);
    LoopResults.check_sum = fake_loops.check_sum;
    // Set before pass_the_time below, which therefore turns seconds into counts at the new
    // frequency.
    if (calibration_attempt == 0 && fake_loops.frequency_after_reported_run != 0)
        fake.frequency = fake_loops.frequency_after_reported_run;
    if (cpu >= 0) {
        fake_loops.thread_calls += 1;
        if (cpu < 16 && calibration_attempt == 0) {
            fake_loops.thread_passes[cpu] = passes;
            LoopResults.total_seconds += fake_loops.seconds_on_cpu[cpu];
            // Loop 1 carries the whole time; fill_table has just set the others to 0.
            if (fake_loops.fill_results) LoopResults.seconds[1] = fake_loops.seconds_on_cpu[cpu];
        }
        return;
    }
    // Calls past the sixteenth are still counted, but add no time and leave no record.
    const int k = fake_loops.calls++;
    if (k < 16) {
        fake_loops.passes[k] = passes;
        fake_loops.pass_scale[k] = pass_scale;
        fake_loops.calibration_attempt[k] = calibration_attempt;
#if defined(__i386__) || defined(__x86_64__)
        fake_loops.x87_control[k] = x87_control_word();
#endif
        if (fake_loops.record) {
            for (int n = 1; n <= 8; ++n) {
                record_loop(loop_info[n].heading, 1e6f * static_cast<float>(n),
                            loop_info[n].rate_kind, n / 4.0, fake_loops.seconds[k] / 8,
                            calibration_attempt, n);
            }
        } else {
            LoopResults.total_seconds += fake_loops.seconds[k];
            pass_the_time(calibration_attempt, fake_loops.seconds[k]);
        }
    }
}
