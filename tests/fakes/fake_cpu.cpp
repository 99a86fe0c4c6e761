#include "fake_platform.h"
#include "platform/platform.h"

#include <cstring>

void cpuid(uint32_t leaf, uint32_t regs[4])
{
    fake.cpuid_calls += 1;
    std::memcpy(regs, fake.cpuid_leaf[leaf == 1 ? 1 : 0], 4 * sizeof regs[0]);
}

uint32_t rdtsc_low()
{
    if (fake.tsc_reads < fake.tsc_readings_count) return fake.tsc_readings[fake.tsc_reads++];
    const uint32_t reading = fake.tsc;
    fake.tsc += fake.tsc_step;
    fake.tsc_reads += 1;
    return reading;
}

uint32_t arm64_main_id()
{
    return fake.arm64_main_id;
}

uint32_t arm64_hardware_capabilities()
{
    return fake.arm64_capabilities;
}

uint32_t arm64_cpufreq_max_khz()
{
    return fake.arm64_max_khz;
}

uint64_t arm64_timer_count()
{
    const uint64_t reading = fake.arm64_timer;
    fake.arm64_timer += fake.arm64_timer_step;
    fake.arm64_timer_reads += 1;
    return reading;
}

uint64_t arm64_timer_frequency()
{
    return fake.arm64_frequency;
}
