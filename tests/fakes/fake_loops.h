// A stand-in for the eight loops: each call takes the next scripted total
// time, so the driver can be run through any calibration without real work.
#pragma once

#include <cstdint>

struct FakeLoops {
    double seconds[16];  // total_seconds each call adds, in call order
    int calls;
    int32_t passes[16];
    int32_t pass_scale[16];
    int32_t calibration_attempt[16];
    double check_sum;    // what each call leaves in check_sum
    // When set, each call hands the eight loops to record_loop as the real
    // loops do, each loop taking an eighth of the call's time, loop n
    // counting n million operations and its result n / 4; so the reported
    // run prints its loop lines and fills every figure.
    bool record;
};

extern FakeLoops fake_loops;
void reset_fake_loops();
