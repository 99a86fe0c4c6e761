// The real platform's record, in a file of its own: the calls it names are
// defined elsewhere, so a program linked with -Wl,--wrap on one of them (the
// fast clock of the hostile tests) has the record call the wrapper.
#include "platform/platform_calls.h"
#include "platform/own_cpu.h"
#include "platform/platform.h"

namespace whetstone {

const PlatformCalls real_platform = {
    QueryPerformanceCounter,
    QueryPerformanceFrequency,
    GetVersionExA,
    GlobalMemoryStatus,
    GetModuleHandleA,
    GetProcAddress,
    GetSystemInfo,
    Sleep,
    cpuid,
    rdtsc_low,
    arm64_main_id,
    arm64_hardware_capabilities,
    arm64_cpufreq_max_khz,
    arm64_timer_count,
    arm64_timer_frequency,
    usable_cpus,
    pin_current_thread,
    cpu_error_text,
    read_own_cpu,
};

const PlatformCalls* installed_platform = &real_platform;

void install_platform(const PlatformCalls& calls)
{
    installed_platform = &calls;
}

}  // namespace whetstone
