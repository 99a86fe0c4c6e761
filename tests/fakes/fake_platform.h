// Controls of the fakes of the platform layer: a record of fake calls
// (fake_platform_calls) installed in place of the machine's before main.
#pragma once

#include "platform/platform_calls.h"

#include <cstdint>

using namespace whetstone;

struct FakePlatform {
    // Performance counter: each reading returns `counter` and then adds `counter_step`.
    int64_t counter;
    int64_t counter_step;
    int64_t frequency;
    int counter_reads;

    BOOL version_result;
    OSVERSIONINFOA version;
    // GlobalMemoryStatusEx, found in kernel32.dll unless `memory_ex_missing`
    // (or `kernel32_missing`), answers `memory` and returns `memory_ex_result`;
    // GlobalMemoryStatus answers `memory_old`. Each call is counted, with the
    // record size it was given.
    MEMORYSTATUSEX memory;
    BOOL memory_ex_result;
    bool memory_ex_missing;
    bool kernel32_missing;
    MEMORYSTATUS memory_old;
    int memory_ex_calls;
    DWORD memory_ex_length;
    int memory_old_calls;
    DWORD memory_old_length;
    SYSTEM_INFO system;

    // CPUID leaves 0 and 1 (EAX, EBX, ECX, EDX) and the time-stamp counter,
    // which each reading returns and then advances by `tsc_step`.
    uint32_t cpuid_leaf[2][4];
    int cpuid_calls;
    // Further leaves (the brand string, the hypervisor's): any leaf not
    // listed here, nor 0 or 1, answers zeros.
    struct {
        uint32_t leaf;
        uint32_t regs[4];
    } cpuid_extra[8];
    int cpuid_extra_count;
    uint32_t tsc;
    uint32_t tsc_step;
    int tsc_reads;
    // When given, the readings of the time-stamp counter, in order.
    uint32_t tsc_readings[32];
    int tsc_readings_count;

    // The 64-bit ARM identification, capabilities, frequency-scaling maximum
    // and generic timer, which each reading returns and then advances by
    // `arm64_timer_step`.
    uint32_t arm64_main_id;
    uint32_t arm64_capabilities;
    uint32_t arm64_max_khz;
    uint64_t arm64_timer;
    uint64_t arm64_timer_step;
    uint64_t arm64_frequency;
    int arm64_timer_reads;

    int sleep_calls;
    DWORD slept_milliseconds;

    // What the thread got of its CPU, as shares of the counter's time: its
    // CPU time, its wait, the steal and the quota's throttling; a negative
    // share is a figure the system does not give. After the reset: all of
    // its CPU, no wait, steal and throttling unknown.
    double own_cpu_share;
    double own_wait_share;
    double own_steal_share;
    double own_throttled_share;
};

extern FakePlatform fake;

// Everything zero, a 1 MHz counter that does not move, an NT version record,
// a thread that has its CPU.
void reset_fake_platform();

// Adds a CPUID leaf beyond 0 and 1 to the fake's answers.
void add_fake_cpuid_leaf(uint32_t leaf, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx);

// The record of fakes, installed from the start of a test program that links them.
extern const PlatformCalls fake_platform_calls;

// The fakes of the processor's readings and of the CPUs, which the record names.
void fake_cpuid(uint32_t leaf, uint32_t regs[4]);
uint32_t fake_rdtsc_low();
uint32_t fake_arm64_main_id();
uint32_t fake_arm64_hardware_capabilities();
uint32_t fake_arm64_cpufreq_max_khz();
uint64_t fake_arm64_timer_count();
uint64_t fake_arm64_timer_frequency();
int fake_usable_cpus(int cpus[], int capacity);
int fake_pin_current_thread(int cpu);
const char* fake_cpu_error_text(int code);
void fake_read_own_cpu(OwnCpuReading& reading);
