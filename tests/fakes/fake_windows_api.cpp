#include "fake_platform.h"

#include <cstring>

FakePlatform fake;

void reset_fake_platform()
{
    std::memset(&fake, 0, sizeof fake);
    fake.frequency = 1000000;
    fake.version_result = 1;
    fake.memory_ex_result = 1;
    fake.version.dwPlatformId = VER_PLATFORM_WIN32_NT;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    count->QuadPart = fake.counter;
    fake.counter += fake.counter_step;
    fake.counter_reads += 1;
    return 1;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = fake.frequency;
    return 1;
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    const DWORD size = info->dwOSVersionInfoSize;
    *info = fake.version;
    info->dwOSVersionInfoSize = size;
    return fake.version_result;
}

namespace {

BOOL WHET_STDCALL fake_memory_status_ex(MEMORYSTATUSEX* status)
{
    fake.memory_ex_calls += 1;
    fake.memory_ex_length = status->dwLength;
    *status = fake.memory;
    return fake.memory_ex_result;
}

char fake_kernel32;

}  // namespace

void GlobalMemoryStatus(MEMORYSTATUS* status)
{
    fake.memory_old_calls += 1;
    fake.memory_old_length = status->dwLength;
    *status = fake.memory_old;
}

HMODULE GetModuleHandleA(const char* module_name)
{
    if (fake.kernel32_missing || std::strcmp(module_name, "kernel32.dll") != 0) return nullptr;
    return &fake_kernel32;
}

FARPROC GetProcAddress(HMODULE module, const char* procedure_name)
{
    if (module != &fake_kernel32 || fake.memory_ex_missing ||
        std::strcmp(procedure_name, "GlobalMemoryStatusEx") != 0)
        return nullptr;
    return reinterpret_cast<FARPROC>(&fake_memory_status_ex);
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    *info = fake.system;
}

void Sleep(DWORD milliseconds)
{
    fake.sleep_calls += 1;
    fake.slept_milliseconds += milliseconds;
}
