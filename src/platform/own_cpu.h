// What a thread got of its CPU: readings of its own CPU time beside the
// elapsed time, and where the system keeps them, why it did not have the CPU
// (its wait for a CPU other tasks held, a hypervisor's steal, a CPU quota's
// throttling). Read between timed loops, never inside one; the difference
// of two readings says what the thread got in between.
#pragma once

#include <cstdint>
#include <optional>

namespace whetstone {

// One moment's readings, each empty where the system does not give it.
struct OwnCpuReading {
    std::optional<int64_t> wall_ns;       // a monotonic clock
    std::optional<int64_t> cpu_ns;        // the calling thread's CPU time
    std::optional<int64_t> wait_ns;       // its time runnable while other tasks held its CPU
    std::optional<int64_t> steal_ns;      // time a hypervisor took from the CPU it is on
    int32_t steal_cpu = -1;               // that CPU; a change makes the steal unknown
    std::optional<int64_t> throttled_ns;  // its control group's time held by a CPU quota
    int64_t cpu_grain_ns = 0;             // the step of the CPU time: how far it may lag
};

// What a thread got over an interval: the elapsed seconds, the share of them
// it had its CPU, and the seconds it lost to each known cause.
struct OwnCpuShare {
    double seconds = 0;
    std::optional<double> share;  // CPU time / elapsed; over 1 only by the readings' grain
    double share_grain = 0;       // how far the share may be off by the CPU time's step
    std::optional<double> waited_seconds;
    std::optional<double> steal_seconds;
    std::optional<double> throttled_seconds;
};

// Between two readings of one thread. A figure is known only when both
// readings have it and it did not go back.
OwnCpuShare own_cpu_share(const OwnCpuReading& before, const OwnCpuReading& after);

// Several intervals of one thread together (the loops of a run): seconds and
// lost time summed, the share over the total; a figure unknown in one part
// is unknown in the sum.
OwnCpuShare combined_share(const OwnCpuShare parts[], int count);

// Once before the readings (and before any thread of the run starts): where
// the files read below `root` are ("/" for the machine itself; a test names
// a directory of its own), and which control group's CPU statistics are the
// process's. Windows needs none of it.
void prepare_own_cpu_reading(const char* root);

// The calling thread's readings now. On Linux: CLOCK_MONOTONIC and the
// thread's CPU clock, its run-queue wait (proc/thread-self/schedstat), the
// steal of the CPU it is on (proc/stat) and its control group's throttled
// time (cpu.stat, cgroup v1 or v2). On Windows the performance counter and
// GetThreadTimes; the causes are unknown there.
void read_own_cpu(OwnCpuReading& reading);

}  // namespace whetstone
