/*
 * Scripts the usable CPUs and the outcome of pinning without touching the real scheduler.
 */
#include "fake_threads.h"
#include "fake_platform.h"

using namespace whetstone;

FakeThreads fake_threads;
// Each thread has its own copy, so pinning a worker leaves the main thread at -1;
// reset_fake_threads does not clear it.
thread_local int fake_pinned_cpu = -1;

void reset_fake_threads()
{
    fake_threads = FakeThreads{};
    fake_threads.cpus[0] = 0;
    fake_threads.cpus[1] = 1;
    fake_threads.cpu_count = 2;
    fake_threads.refused_cpu = -1;
}

int fake_usable_cpus(int cpus[], int capacity)
{
    for (int k = 0; k < fake_threads.cpu_count && k < capacity; ++k) cpus[k] = fake_threads.cpus[k];
    // The full count is returned even when capacity cuts the list short: four CPUs with room for
    // two write two and return 4.
    return fake_threads.cpu_count;
}

int fake_pin_current_thread(int cpu)
{
    if (cpu == fake_threads.refused_cpu) return fake_pin_error;
    fake_pinned_cpu = cpu;
    return 0;
}

const char* fake_cpu_error_text(int code)
{
    return code == fake_pin_error ? "refused by the fake" : "unknown error";
}
