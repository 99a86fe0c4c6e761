// The processor's clock as it runs: a chain of dependent integer additions,
// one processor cycle each, timed over short trials.
#pragma once

#include <cstdint>

namespace whetstone {

// The MHz of the chain: the largest figure of ten trials, each timed from
// `start_trial` until `seconds_so_far` reports 0.01 seconds or more (both
// given `clock`, the state of the clock they read), rounded
// to a whole MHz. A trial that never gets there (a clock that does not move)
// ends the measurement with the best figure so far, 0 if none. `lowest`, when
// given, receives the lowest figure of the trials: how far apart the trials
// lie is the estimate's own noise.
uint32_t additions_mhz(void (*start_trial)(void* clock), double (*seconds_so_far)(void* clock),
                       void* clock, uint32_t* lowest = nullptr);

// The effective clock in MHz now, from the chain timed with the performance
// counter (the interval timer of the loops), about a tenth of a second of
// work. Measured just before and just after a reported run, outside its timed
// intervals, it shows whether the clock moved during the run. 0 when the
// counter does not move. `lowest` as for additions_mhz.
uint32_t measure_effective_mhz(uint32_t* lowest = nullptr);

}  // namespace whetstone
