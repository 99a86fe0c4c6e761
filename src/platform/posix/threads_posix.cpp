// The process's CPUs and thread pinning on Linux: the affinity mask.
#include "platform/platform.h"

#include <errno.h>
#include <sched.h>

#include <cstring>

namespace whetstone {

namespace {

// The affinity mask of this process, in a set large enough for the system's
// CPU count, which may exceed the 1024 of cpu_set_t. Returns the set's
// capacity in CPUs, 0 on failure; the caller frees the set.
int read_affinity(cpu_set_t*& set)
{
    for (int capacity = CPU_SETSIZE; capacity <= 1 << 20; capacity *= 2) {
        set = CPU_ALLOC(capacity);
        if (set == nullptr) return 0;
        const size_t size = CPU_ALLOC_SIZE(capacity);
        if (sched_getaffinity(0, size, set) == 0) return capacity;
        CPU_FREE(set);
        set = nullptr;
        if (errno != EINVAL) return 0;
    }
    return 0;
}

}  // namespace

int usable_cpus(int cpus[], int capacity)
{
    cpu_set_t* set = nullptr;
    const int set_capacity = read_affinity(set);
    if (set_capacity == 0) return 0;
    const size_t size = CPU_ALLOC_SIZE(set_capacity);
    int count = 0;
    for (int cpu = 0; cpu < set_capacity; ++cpu) {
        if (!CPU_ISSET_S(cpu, size, set)) continue;
        if (count < capacity) cpus[count] = cpu;
        count += 1;
    }
    CPU_FREE(set);
    return count;
}

int pin_current_thread(int cpu)
{
    if (cpu < 0) return EINVAL;
    const int capacity = cpu < CPU_SETSIZE ? CPU_SETSIZE : cpu + 1;
    cpu_set_t* set = CPU_ALLOC(capacity);
    if (set == nullptr) return ENOMEM;
    const size_t size = CPU_ALLOC_SIZE(capacity);
    CPU_ZERO_S(size, set);
    CPU_SET_S(cpu, size, set);
    // 0 names the calling thread.
    const int status = sched_setaffinity(0, size, set) == 0 ? 0 : errno;
    CPU_FREE(set);
    return status;
}

const char* cpu_error_text(int code)
{
    return std::strerror(code);
}

}  // namespace whetstone
