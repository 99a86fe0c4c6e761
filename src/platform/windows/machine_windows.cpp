// The machine's facts on Windows. The newer calls are looked up at run time,
// so that the program still loads on the systems before them, where the fact
// is then unknown. Windows shows no governor, boost state or run queue.
#include "platform/machine.h"
#include "platform/own_cpu.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace whetstone {

const char machine_root[] = "";

namespace {

// The processor records of GetLogicalProcessorInformation (Windows XP SP3 and
// later); empty where the system lacks the call. They cover the process's
// processor group, so at most 64 logical CPUs.
std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> processor_records()
{
    typedef BOOL(WINAPI * Call)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const Call call = kernel ? reinterpret_cast<Call>(reinterpret_cast<void*>(
                                   GetProcAddress(kernel, "GetLogicalProcessorInformation")))
                             : nullptr;
    if (!call) return {};
    DWORD bytes = 0;
    call(nullptr, &bytes);
    if (bytes == 0) return {};
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records(
        bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
    if (!call(records.data(), &bytes)) return {};
    records.resize(bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    return records;
}

int32_t bits_in(ULONG_PTR mask)
{
    int32_t count = 0;
    for (; mask != 0; mask &= mask - 1) ++count;
    return count;
}

// RtlGetVersion tells the true version whatever the program's manifest says;
// false where ntdll lacks it.
bool true_version(RTL_OSVERSIONINFOW& version)
{
    typedef LONG(WINAPI * Call)(RTL_OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const Call call = ntdll ? reinterpret_cast<Call>(
                                  reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                            : nullptr;
    if (!call) return false;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    return call(&version) == 0;
}

}  // namespace

void os_name_text(const char*, char* out, size_t size)
{
    if (size == 0) return;
    RTL_OSVERSIONINFOW version;
    if (!true_version(version)) {
        std::snprintf(out, size, "Windows");
        return;
    }
    std::snprintf(out, size, "Windows %lu.%lu build %lu",
                  static_cast<unsigned long>(version.dwMajorVersion),
                  static_cast<unsigned long>(version.dwMinorVersion),
                  static_cast<unsigned long>(version.dwBuildNumber));
}

void kernel_text(const char*, char* out, size_t size)
{
    if (size == 0) return;
    RTL_OSVERSIONINFOW version;
    if (!true_version(version)) {
        out[0] = '\0';
        return;
    }
    std::snprintf(out, size, "NT %lu.%lu.%lu", static_cast<unsigned long>(version.dwMajorVersion),
                  static_cast<unsigned long>(version.dwMinorVersion),
                  static_cast<unsigned long>(version.dwBuildNumber));
}

int32_t online_cpu_count(const char*)
{
    int32_t count = 0;
    for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& record : processor_records())
        if (record.Relationship == RelationProcessorCore) count += bits_in(record.ProcessorMask);
    if (count > 0) return count;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<int32_t>(info.dwNumberOfProcessors);
}

int32_t physical_core_count(const char*)
{
    int32_t count = 0;
    for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& record : processor_records())
        if (record.Relationship == RelationProcessorCore) ++count;
    return count;
}

int32_t cpu_core_siblings(const char*, int32_t cpu, int32_t out[], int32_t capacity)
{
    if (cpu < 0 || cpu >= static_cast<int32_t>(8 * sizeof(ULONG_PTR))) return 0;
    for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& record : processor_records()) {
        if (record.Relationship != RelationProcessorCore || (record.ProcessorMask >> cpu & 1) == 0)
            continue;
        int32_t count = 0;
        for (int32_t sibling = 0; sibling < static_cast<int32_t>(8 * sizeof(ULONG_PTR));
             ++sibling) {
            if ((record.ProcessorMask >> sibling & 1) == 0) continue;
            if (count < capacity) out[count] = sibling;
            ++count;
        }
        return count;
    }
    return 0;
}

uint32_t cache_size_kb(const char*, int32_t level, CacheKind kind)
{
    const PROCESSOR_CACHE_TYPE wanted = kind == CacheKind::data          ? CacheData
                                        : kind == CacheKind::instruction ? CacheInstruction
                                                                         : CacheUnified;
    for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& record : processor_records()) {
        if (record.Relationship != RelationCache || (record.ProcessorMask & 1) == 0) continue;
        const CACHE_DESCRIPTOR& cache = record.Cache;
        if (cache.Level == level && cache.Type == wanted)
            return static_cast<uint32_t>(cache.Size / 1024);
    }
    return 0;
}

void cpu_governor(const char*, int32_t, char* out, size_t size)
{
    if (size > 0) out[0] = '\0';
}

int32_t boost_state(const char*)
{
    return -1;
}

int32_t runnable_task_count(const char*)
{
    return -2;  // no such count: the rule that uses it is not applied
}

int64_t own_run_queue_wait_ns(const char*)
{
    return -2;  // no such figure: the rule that uses it is not applied
}

void prepare_own_cpu_reading(const char*) {}

void read_own_cpu(OwnCpuReading& reading)
{
    reading = OwnCpuReading();
    LARGE_INTEGER count, frequency;
    if (QueryPerformanceCounter(&count) && QueryPerformanceFrequency(&frequency) &&
        frequency.QuadPart > 0)
        reading.wall_ns = static_cast<int64_t>(static_cast<double>(count.QuadPart) * 1e9 /
                                               static_cast<double>(frequency.QuadPart));
    // Kernel and user time in units of 100 ns; no figure of the wait, steal
    // or quota is kept.
    FILETIME created, ended, kernel, user;
    if (GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
        const auto ticks = [](const FILETIME& time) {
            return (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        };
        reading.cpu_ns = 100 * (ticks(kernel) + ticks(user));
    }
    // The thread times advance at the clock's interrupts, 15.6 ms apart
    // unless the system says otherwise.
    DWORD adjustment = 0, increment = 0;
    BOOL disabled = FALSE;
    reading.cpu_grain_ns = 15625000;
    if (GetSystemTimeAdjustment(&adjustment, &increment, &disabled) && increment > 0)
        reading.cpu_grain_ns = 100 * static_cast<int64_t>(increment);
}

}  // namespace whetstone
