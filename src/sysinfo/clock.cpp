#include "clock.h"
#include "loops/barrier.h"
#include "loops/loops.h"

namespace whetstone {

namespace {

// Additions per round of a trial: a chain of dependent integer subtractions.
const int32_t additions_per_round = 1000;

// Rounds after which a trial whose clock has not reached 0.01 seconds stops:
// 10^8 additions, 0.01 seconds at 10 GHz.
const int32_t round_limit = 100000;

void start_interval_timer(void*)
{
    timer_start();
}

double interval_timer_seconds(void*)
{
    timer_stop();
    return elapsed_seconds;
}

}  // namespace

uint32_t additions_mhz(void (*start_trial)(void* clock), double (*seconds_so_far)(void* clock),
                       void* clock, uint32_t* lowest)
{
    uint32_t best = 0, least = 0;
    for (int trial = 0; trial < 10; ++trial) {
        start_trial(clock);
        double seconds = 0;
        double additions = 0;
        int32_t rounds = 0;
        do {
            if (++rounds > round_limit) break;
            // The countdown is the chain: each subtraction waits for the one before.
            for (int32_t countdown = additions_per_round; countdown > 0;) {
                countdown -= 1;
                keep_in_register(countdown);
                countdown -= 1;
                keep_in_register(countdown);
                countdown -= 1;
                keep_in_register(countdown);
                countdown -= 1;
                keep_in_register(countdown);
            }
            additions += additions_per_round;
            seconds = seconds_so_far(clock);
        } while (!(seconds >= 0.01));
        if (!(seconds >= 0.01)) break;
        const double megahertz = additions * 0.000001 / seconds + 0.5;
        const uint32_t figure = megahertz < 4294967296.0 ? static_cast<uint32_t>(megahertz) : 0;
        if (figure > best) best = figure;
        if (least == 0 || figure < least) least = figure;
    }
    if (lowest) *lowest = least;
    return best;
}

uint32_t measure_effective_mhz(uint32_t* lowest)
{
    return additions_mhz(start_interval_timer, interval_timer_seconds, nullptr, lowest);
}

}  // namespace whetstone
