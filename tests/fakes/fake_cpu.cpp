/*
 * Answers CPUID, time-stamp counter and ARM readings from the shared record `fake`, which a test
 * sets up beforehand. The counters move on with each reading, so elapsed time depends on the
 * number of reads and not on real time.
 */
#include "fake_platform.h"

#include <cstring>

using namespace whetstone;

void fake_cpuid(uint32_t leaf, uint32_t regs[4])
{
    fake.cpuid_calls += 1;
    if (leaf <= 1) {
        std::memcpy(regs, fake.cpuid_leaf[leaf], 4 * sizeof regs[0]);
        return;
    }
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    // The search does not stop at a match, so of two entries for one leaf the later wins.
    for (int k = 0; k < fake.cpuid_extra_count; ++k)
        if (fake.cpuid_extra[k].leaf == leaf)
            std::memcpy(regs, fake.cpuid_extra[k].regs, 4 * sizeof regs[0]);
}

void add_fake_cpuid_leaf(uint32_t leaf, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx)
{
    const int capacity = sizeof fake.cpuid_extra / sizeof fake.cpuid_extra[0];
    if (fake.cpuid_extra_count == capacity) return;
    auto& added = fake.cpuid_extra[fake.cpuid_extra_count++];
    added.leaf = leaf;
    added.regs[0] = eax;
    added.regs[1] = ebx;
    added.regs[2] = ecx;
    added.regs[3] = edx;
}

uint32_t fake_rdtsc_low()
{
    // Scripted readings come first and leave fake.tsc alone. With two scripted, tsc 100 and
    // tsc_step 10, the third read returns 100 and the fourth 110.
    if (fake.tsc_reads < fake.tsc_readings_count) return fake.tsc_readings[fake.tsc_reads++];
    const uint32_t reading = fake.tsc;
    fake.tsc += fake.tsc_step;
    fake.tsc_reads += 1;
    return reading;
}

uint32_t fake_arm64_main_id()
{
    return fake.arm64_main_id;
}

uint32_t fake_arm64_hardware_capabilities()
{
    return fake.arm64_capabilities;
}

uint32_t fake_arm64_cpufreq_max_khz()
{
    return fake.arm64_max_khz;
}

uint64_t fake_arm64_timer_count()
{
    const uint64_t reading = fake.arm64_timer;
    fake.arm64_timer += fake.arm64_timer_step;
    fake.arm64_timer_reads += 1;
    return reading;
}

uint64_t fake_arm64_timer_frequency()
{
    return fake.arm64_frequency;
}
