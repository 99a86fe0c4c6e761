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

typedef uintptr_t SIZE_T;
typedef void* HMODULE;
// The address of a function found at run time, cast to its real type to call.
typedef void (*FARPROC)();

// The memory status of the first Win32 systems: byte counts of the pointer's
// size, which cannot describe 4 GB or more in a 32-bit program.
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};

// 64-bit byte counts, from GlobalMemoryStatusEx (Windows 2000 and later).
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
#define WHET_STDCALL __stdcall
#define WHET_WINAPI extern "C" __stdcall
#else
#define WHET_STDCALL
#define WHET_WINAPI
#endif

WHET_WINAPI BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
WHET_WINAPI BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
WHET_WINAPI BOOL GetVersionExA(OSVERSIONINFOA* info);
WHET_WINAPI void GlobalMemoryStatus(MEMORYSTATUS* status);
WHET_WINAPI HMODULE GetModuleHandleA(const char* module_name);
WHET_WINAPI FARPROC GetProcAddress(HMODULE module, const char* procedure_name);
// Not imported by the program, which may run where it does not exist: found
// with GetProcAddress in kernel32.dll, and called through this type.
typedef BOOL(WHET_STDCALL* GlobalMemoryStatusExCall)(MEMORYSTATUSEX* status);
WHET_WINAPI void GetSystemInfo(SYSTEM_INFO* info);
WHET_WINAPI void Sleep(DWORD milliseconds);
