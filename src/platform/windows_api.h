// The operating-system calls the benchmark makes, under the names and records
// they have on Windows. A Windows build links the real ones from kernel32; the
// POSIX layer in platform/posix provides the same calls on Linux. Only the
// fields the benchmark reads are relied upon, but every record keeps the
// Windows layout so the real calls can fill it.
#pragma once

#include <cstdint>

typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint64_t DWORDLONG;
typedef int BOOL;
typedef char CHAR;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        int32_t HighPart;
    } u;
    int64_t QuadPart;
};

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

// 64-bit byte counts: the 32-bit record of the old call cannot describe a
// machine with 4 GB or more.
struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
};

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        } s;
    } u;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    uintptr_t dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

enum : DWORD {
    VER_PLATFORM_WIN32s = 0,
    VER_PLATFORM_WIN32_WINDOWS = 1,
    VER_PLATFORM_WIN32_NT = 2,
    // Not a Windows value: the POSIX layer reports a Linux kernel with it.
    VER_PLATFORM_LINUX = 0x4C696E78,
};

enum : WORD {
    PROCESSOR_ARCHITECTURE_ARM64 = 12,
};

enum : DWORD {
    PROCESSOR_INTEL_386 = 386,
    PROCESSOR_INTEL_486 = 486,
    PROCESSOR_INTEL_PENTIUM = 586,
    PROCESSOR_AMD_X86_64 = 8664,
};

// On Windows the calls are reached through the import library's thunks rather
// than __declspec(dllimport), so a test program can supply its own definitions
// of the same extern "C" __stdcall functions at link time.
#if defined(_WIN32)
#define WHET_WINAPI extern "C" __stdcall
#else
#define WHET_WINAPI
#endif

WHET_WINAPI BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
WHET_WINAPI BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
WHET_WINAPI BOOL GetVersionExA(OSVERSIONINFOA* info);
WHET_WINAPI BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
WHET_WINAPI void GetSystemInfo(SYSTEM_INFO* info);
WHET_WINAPI void Sleep(DWORD milliseconds);
