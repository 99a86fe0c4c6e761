// The eight timed Whetstone loops, the interval timer that times them and the
// table of per-loop figures they fill. The table, the timer and the console
// setting belong to the thread that uses them: each thread that runs the loops
// has its own, and a program that runs them on one thread sees one of each.
// They stay thread-local variables rather than a record handed to run_loops:
// the eight loops are inlined into run_loops, and a record passed in would
// hold a register across them and change the timed code.
#pragma once

#include "loop_table.h"
#include "platform/own_cpu.h"

#include <cstdint>
#include <cstdio>

namespace whetstone {

struct LoopResultsTable {
    double seconds[9];
    double mops[9];
    double mflops[9];
    double total_seconds;
    char heading[9][18];
    double check_sum;
    double result[9];  // from calibration attempt 1, the self-checked workload
    double ops[9];     // operations of the latest run, as handed to record_loop
    RateKind rate_kind[9];
};

extern thread_local LoopResultsTable LoopResults;

// Interval timer: one start count per thread, so a thread's intervals never nest.
extern thread_local int64_t start_count;
extern thread_local double elapsed_seconds;
void timer_start();
void timer_stop();

// Whether record_loop prints the reported run's loop lines on the console: true
// unless the thread turns it off; and the stream they go to, null for
// standard output.
extern thread_local bool loop_lines_printed;
extern thread_local std::FILE* loop_console;

// What the thread got of its CPU in each loop of its latest reported run
// (calibration attempt 0): readings just before each loop's timer starts and
// just after it stops, taken between the loops (in record_loop, and for loop
// 1 as the loops begin) while `own_cpu_watched`, which is off unless a layer
// above turns it on for its thread.
struct OwnCpuLoops {
    OwnCpuReading before[9];
    OwnCpuReading after[9];
};
extern thread_local bool own_cpu_watched;
extern thread_local OwnCpuLoops OwnCpuReadings;
void watch_loops_start(int32_t calibration_attempt);

void record_loop(const char* heading_text, float ops, RateKind rate_kind, double result_value,
                 double loop_seconds, int calibration_attempt, int loop_number);

void run_loops(int32_t passes, int32_t pass_scale, int32_t calibration_attempt);
void array_step(double cells[4], double factor, double divisor);

// The "%24.17f" text of a result: at most 16 significant digits, formed by
// scaling with a power of ten in double precision and rounding to a whole
// number, then '0' for every further decimal, right-aligned in 24 columns.
// Always fits `out` (30 characters with the terminator).
const int result_text_size = 30;
void format_result_text(double value, char out[result_text_size]);

}  // namespace whetstone
