// Controls of the fakes of the CPU list and thread pinning, and
// what the stand-in loops do on threads pinned by them.
#pragma once

struct FakeThreads {
    int cpus[16];  // what usable_cpus reports
    int cpu_count;
    int refused_cpu;  // pin_current_thread refuses this CPU (-1: none)
};

extern FakeThreads fake_threads;

// The CPU the calling thread was pinned to by the fake; -1 when never pinned.
extern thread_local int fake_pinned_cpu;

// CPUs 0 and 1 usable, every pin accepted.
void reset_fake_threads();

// The error code a refused pin returns.
const int fake_pin_error = 22;
