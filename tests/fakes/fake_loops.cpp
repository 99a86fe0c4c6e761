#include "fake_loops.h"
#include "loops/loops.h"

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
        if (fake_loops.record) {
            static const char* const headings[9] = {
                "", "N1 floating point", "N2 floating point", "N3 if then else  ",
                "N4 fixed point   ", "N5 sin,cos etc.  ", "N6 floating point",
                "N7 assignments   ", "N8 exp,sqrt etc. "};
            static const int rate_kinds[9] = {0, 1, 1, 2, 2, 2, 1, 2, 2};
            for (int n = 1; n <= 8; ++n) {
                record_loop(headings[n], 1e6f * static_cast<float>(n), rate_kinds[n], n / 4.0,
                            fake_loops.seconds[k] / 8, calibration_attempt, n);
            }
        } else {
            LoopResults.total_seconds += fake_loops.seconds[k];
        }
    }
    LoopResults.check_sum = fake_loops.check_sum;
}
