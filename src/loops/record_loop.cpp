/*
 * Keeps the figures of each finished loop and, on a calibration attempt of 0, works out its speed
 * and may print a console line. record_loop wraps fill_loop_figures in two CPU readings, taken
 * only when own_cpu_watched is set and the attempt is 0. The tables and switches are thread_local,
 * so a thread that sets or reads them touches just its own copy.
 */
#include "loops.h"
#include "platform/platform_calls.h"

#include <cstdio>
#include <cstring>

namespace whetstone {

thread_local LoopResultsTable LoopResults;
thread_local bool loop_lines_printed = true;
thread_local std::FILE* loop_console = nullptr;
thread_local bool own_cpu_watched = false;
thread_local OwnCpuLoops OwnCpuReadings;

namespace {

void fill_loop_figures(const char* heading_text, float ops, RateKind rate_kind, double result_value,
                       double loop_seconds, int calibration_attempt, int loop_number);

}  // namespace

void watch_loops_start(int32_t calibration_attempt)
{
    // Fills the slot of loop 1; record_loop fills those of loops 2 to 8, so this has to run before
    // the first loop starts.
    if (calibration_attempt == 0 && own_cpu_watched)
        platform().read_own_cpu(OwnCpuReadings.before[1]);
}

// The reading after the loop comes first and the one before the next loop
// last, so that the console line between them counts in neither.
void record_loop(const char* heading_text, float ops, RateKind rate_kind, double result_value,
                 double loop_seconds, int calibration_attempt, int loop_number)
{
    const bool watched = calibration_attempt == 0 && own_cpu_watched;
    if (watched) platform().read_own_cpu(OwnCpuReadings.after[loop_number]);
    fill_loop_figures(heading_text, ops, rate_kind, result_value, loop_seconds, calibration_attempt,
                      loop_number);
    if (watched && loop_number < 8) platform().read_own_cpu(OwnCpuReadings.before[loop_number + 1]);
}

namespace {

void fill_loop_figures(const char* heading_text, float ops, RateKind rate_kind, double result_value,
                       double loop_seconds, int calibration_attempt, int loop_number)
{
    const int n = loop_number;
    LoopResults.seconds[n] = loop_seconds;
    LoopResults.ops[n] = ops;
    LoopResults.rate_kind[n] = rate_kind;
    LoopResults.check_sum += result_value;
    // strncpy pads a short heading with zeros and never writes the last byte, which must already
    // be zero to end a long one.
    std::strncpy(LoopResults.heading[n], heading_text, sizeof LoopResults.heading[n] - 1);
    LoopResults.total_seconds += loop_seconds;
    // The console line shows the result stored here by an attempt of 1, not the result_value of
    // the call that prints.
    if (calibration_attempt == 1) LoopResults.result[n] = result_value;
    if (calibration_attempt != 0) return;

    double speed = 0.0;
    // 5,000,000 operations in 0.5 s give 5000000 / 500000 = 10; a time of zero leaves the speed at
    // 0 instead of dividing by it.
    if (loop_seconds > 0) speed = ops / (loop_seconds * 1000000.0);
    if (rate_kind == RateKind::mflops) {
        LoopResults.mflops[n] = speed;
    } else {
        LoopResults.mops[n] = speed;
    }
    if (!loop_lines_printed) return;

    char result_text[result_text_size];
    format_result_text(LoopResults.result[n], result_text);
    std::FILE* const console = loop_console ? loop_console : stdout;
    std::fprintf(console, "%s %s    ", LoopResults.heading[n], result_text);
    if (rate_kind == RateKind::mflops) {
        std::fprintf(console, " %9.3f          %9.3f\n", LoopResults.mflops[n],
                     LoopResults.seconds[n]);
    } else {
        std::fprintf(console, "           %9.3f%9.3f\n", LoopResults.mops[n],
                     LoopResults.seconds[n]);
    }
}

}  // namespace

}  // namespace whetstone
