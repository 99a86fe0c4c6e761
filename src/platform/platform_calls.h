// The platform as the core reaches it: one record of the operating-system
// calls and processor readings it makes, which the core calls through. The
// real platform's record is installed from the start; a test installs a
// record of fakes in its place, and no link-time substitution is needed. The
// timed loops never call through it: the timer reads the counter around them.
#pragma once

#include "platform/own_cpu.h"
#include "platform/windows_api.h"

#include <cstdint>

namespace whetstone {

// The members carry the names of the calls they stand for.
struct PlatformCalls {
    BOOL(WHET_STDCALL* QueryPerformanceCounter)(LARGE_INTEGER* count);
    BOOL(WHET_STDCALL* QueryPerformanceFrequency)(LARGE_INTEGER* frequency);
    BOOL(WHET_STDCALL* GetVersionExA)(OSVERSIONINFOA* info);
    void(WHET_STDCALL* GlobalMemoryStatus)(MEMORYSTATUS* status);
    HMODULE(WHET_STDCALL* GetModuleHandleA)(const char* module_name);
    FARPROC(WHET_STDCALL* GetProcAddress)(HMODULE module, const char* procedure_name);
    void(WHET_STDCALL* GetSystemInfo)(SYSTEM_INFO* info);
    void(WHET_STDCALL* Sleep)(DWORD milliseconds);
    // platform.h's processor readings and the CPUs of the threads.
    void (*cpuid)(uint32_t leaf, uint32_t regs[4]);
    uint32_t (*rdtsc_low)();
    uint32_t (*arm64_main_id)();
    uint32_t (*arm64_hardware_capabilities)();
    uint32_t (*arm64_cpufreq_max_khz)();
    uint64_t (*arm64_timer_count)();
    uint64_t (*arm64_timer_frequency)();
    int (*usable_cpus)(int cpus[], int capacity);
    int (*pin_current_thread)(int cpu);
    const char* (*cpu_error_text)(int code);
    // own_cpu.h: what the calling thread got of its CPU, read between loops.
    void (*read_own_cpu)(OwnCpuReading& reading);
};

// The machine's own calls.
extern const PlatformCalls real_platform;

// The record installed; set before any thread of the run starts.
extern const PlatformCalls* installed_platform;

inline const PlatformCalls& platform()
{
    return *installed_platform;
}

// Puts `calls` in place of the record installed; it must outlive its use.
void install_platform(const PlatformCalls& calls);

}  // namespace whetstone
