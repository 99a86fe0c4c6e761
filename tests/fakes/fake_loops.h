// A stand-in for the eight loops: each call takes the next scripted total
// time, so the driver can be run through any calibration without real work.
// On a thread pinned by the fake of the thread calls, a call instead takes
// the time scripted for its CPU, and is counted apart.
#pragma once

#include <cstdint>

struct FakeLoops {
    double seconds[16];  // total_seconds each call adds, in call order
    int calls;
    int32_t passes[16];
    int32_t pass_scale[16];
    int32_t calibration_attempt[16];
    double check_sum;          // what each call leaves in check_sum
    uint16_t x87_control[16];  // the x87 control word at each call, on x86

    // When fill_results is set: calibration attempt 1 leaves `result` in
    // LoopResults.result, and a reported run leaves `rate` in the MFLOPS of
    // loops 1, 2 and 6 and the MOPS of the others, with their headings.
    bool fill_results;
    double result[9];
    double rate[9];
    // A thread pinned to wrong_cpu gets a result of wrong_test one step off.
    int wrong_cpu;
    int wrong_test;

    double seconds_on_cpu[16];  // what a reported run on a pinned thread adds
    int thread_calls;           // calls from pinned threads
    int32_t thread_passes[16];  // the pass count of each pinned thread's reported run, by CPU
    // When set, each call hands the eight loops to record_loop as the real
    // loops do, each loop taking an eighth of the call's time, loop n
    // counting n million operations and its result n / 4; so the reported
    // run prints its loop lines and fills every figure.
    bool record;
    // When not 0, each reported run leaves the fake performance counter at
    // this frequency: the processor's clock as measured after the run moves.
    int64_t frequency_after_reported_run;
};

extern FakeLoops fake_loops;
void reset_fake_loops();
