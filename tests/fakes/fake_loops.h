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
    uint16_t x87_control[16];  // the x87 control word at each call, on x86
};

extern FakeLoops fake_loops;
void reset_fake_loops();
