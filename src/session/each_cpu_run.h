// --each-cpu: the single-thread run pinned to each usable CPU in turn, to find
// the CPUs that are slower than the rest (efficiency cores, a throttled core).
#pragma once

#include "output/failure.h"
#include "output/session_records.h"

#include <vector>

namespace whetstone {

// Marks the slowest and the fastest CPU by MWIPS and every CPU more than
// each_cpu_slow_limit below the median of all, and sets each one's ratio to
// the median.
void flag_cpu_runs(EachCpuSession& session);

// Pins this thread to `cpu` for the next reported run and runs the workload
// the self-check examines there. Returns nothing, or the failure saying why
// the system refused the pin.
Fallible pin_for_cpu_run(const RunState& state, int cpu);

}  // namespace whetstone
