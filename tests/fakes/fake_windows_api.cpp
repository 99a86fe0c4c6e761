#include "fake_platform.h"

#include <cstring>

FakePlatform fake;

void reset_fake_platform()
{
    std::memset(&fake, 0, sizeof fake);
    fake.frequency = 1000000;
    fake.version_result = 1;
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

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status)
{
    *status = fake.memory;
    return 1;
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
