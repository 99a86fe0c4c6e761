/*
 * Answers the platform layer's calls from the one shared record `fake`, which tests fill in
 * beforehand and read afterwards for call counts and the sizes passed. The functions reach the
 * program through fake_platform_calls, whose entries stand in the order of PlatformCalls' members.
 * A static initializer installs that table before main, and reset_fake_platform restores the data
 * without touching the installation.
 */
#include "fake_platform.h"

#include <cstring>
#include <optional>

using namespace whetstone;

FakePlatform fake;

namespace {

BOOL WHET_STDCALL fake_query_performance_counter(LARGE_INTEGER* count)
{
    count->QuadPart = fake.counter;
    fake.counter += fake.counter_step;
    fake.counter_reads += 1;
    return 1;
}

BOOL WHET_STDCALL fake_query_performance_frequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = fake.frequency;
    return 1;
}

BOOL WHET_STDCALL fake_get_version(OSVERSIONINFOA* info)
{
    // The copy would replace the caller's record size with the scripted one, so it is kept aside
    // and put back.
    const DWORD size = info->dwOSVersionInfoSize;
    *info = fake.version;
    info->dwOSVersionInfoSize = size;
    return fake.version_result;
}

BOOL WHET_STDCALL fake_memory_status_ex(MEMORYSTATUSEX* status)
{
    fake.memory_ex_calls += 1;
    // Read before the copy below, which overwrites the caller's length.
    fake.memory_ex_length = status->dwLength;
    *status = fake.memory;
    return fake.memory_ex_result;
}

// Its address alone serves as the module handle; the content is never used.
char fake_kernel32;

void WHET_STDCALL fake_global_memory_status(MEMORYSTATUS* status)
{
    fake.memory_old_calls += 1;
    fake.memory_old_length = status->dwLength;
    *status = fake.memory_old;
}

HMODULE WHET_STDCALL fake_get_module_handle(const char* module_name)
{
    if (fake.kernel32_missing || std::strcmp(module_name, "kernel32.dll") != 0) return nullptr;
    return &fake_kernel32;
}

FARPROC WHET_STDCALL fake_get_proc_address(HMODULE module, const char* procedure_name)
{
    if (module != &fake_kernel32 || fake.memory_ex_missing ||
        std::strcmp(procedure_name, "GlobalMemoryStatusEx") != 0)
        return nullptr;
    // The cast drops the signature, so the caller must cast back to the MEMORYSTATUSEX form before
    // calling.
    return reinterpret_cast<FARPROC>(&fake_memory_status_ex);
}

void WHET_STDCALL fake_get_system_info(SYSTEM_INFO* info)
{
    *info = fake.system;
}

void WHET_STDCALL fake_sleep(DWORD milliseconds)
{
    fake.sleep_calls += 1;
    // Sleeps add up but do not move the counter: a test that needs time to pass must step it.
    fake.slept_milliseconds += milliseconds;
}

}  // namespace

// The thread's CPU at the fake counter's time (which a reading does not
// advance): `own_cpu_share` of it, and each cause a share of it, unknown when negative.
void fake_read_own_cpu(OwnCpuReading& reading)
{
    reading = OwnCpuReading();
    // A counter of 500000 at 1 MHz gives 5e8 ns, and a share of 0.25 then gives 125000000 ns. A
    // frequency of 0 gives a time of 0 instead of a division by zero.
    const double wall =
        fake.frequency > 0 ? 1e9 * double(fake.counter) / double(fake.frequency) : 0;
    const auto part = [wall](double share) {
        return share >= 0 ? std::optional<int64_t>(static_cast<int64_t>(wall * share))
                          : std::nullopt;
    };
    reading.wall_ns = static_cast<int64_t>(wall);
    reading.cpu_ns = part(fake.own_cpu_share);
    reading.wait_ns = part(fake.own_wait_share);
    reading.steal_ns = part(fake.own_steal_share);
    reading.steal_cpu = 0;
    reading.throttled_ns = part(fake.own_throttled_share);
}

// The fakes of every call, installed before main so that a test program
// calls them from the start, as it would the machine's.
const PlatformCalls fake_platform_calls = {
    fake_query_performance_counter,
    fake_query_performance_frequency,
    fake_get_version,
    fake_global_memory_status,
    fake_get_module_handle,
    fake_get_proc_address,
    fake_get_system_info,
    fake_sleep,
    fake_cpuid,
    fake_rdtsc_low,
    fake_arm64_main_id,
    fake_arm64_hardware_capabilities,
    fake_arm64_cpufreq_max_khz,
    fake_arm64_timer_count,
    fake_arm64_timer_frequency,
    fake_usable_cpus,
    fake_pin_current_thread,
    fake_cpu_error_text,
    fake_read_own_cpu,
};

namespace {

// The comma expression gives the call a value, so that it can run as the initializer of a
// constant.
const bool fake_platform_installed = (install_platform(fake_platform_calls), true);

}  // namespace

void reset_fake_platform()
{
    // Clears the call counts and the extra CPUID leaves too, so leaves must be added after the
    // reset.
    std::memset(&fake, 0, sizeof fake);
    fake.frequency = 1000000;
    fake.version_result = 1;
    fake.memory_ex_result = 1;
    fake.version.dwPlatformId = VER_PLATFORM_WIN32_NT;
    fake.own_cpu_share = 1;  // a thread that had its CPU all the time
    fake.own_wait_share = 0;
    fake.own_steal_share = -1;
    fake.own_throttled_share = -1;
}
