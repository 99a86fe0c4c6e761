#include "fake_loops.h"
#include "loops/loops.h"
#include "test_support.h"

#include <cstring>

FakeLoops fake_loops;

void reset_fake_loops()
{
    std::memset(&fake_loops, 0, sizeof fake_loops);
    fake_loops.check_sum = 1.0;
}

void run_loops(int32_t passes, int32_t pass_scale, int32_t calibration_attempt)
{
    const int k = fake_loops.calls++;
    if (k < 16) {
        fake_loops.passes[k] = passes;
        fake_loops.pass_scale[k] = pass_scale;
        fake_loops.calibration_attempt[k] = calibration_attempt;
#if defined(__i386__) || defined(__x86_64__)
        fake_loops.x87_control[k] = x87_control_word();
#endif
        LoopResults.total_seconds += fake_loops.seconds[k];
    }
    LoopResults.check_sum = fake_loops.check_sum;
}
