// The Windows-named calls of the benchmark, implemented for Linux and other
// POSIX systems from what the benchmark expects of them.
#include "platform/windows_api.h"

#include <errno.h>
#include <strings.h>
#if defined(__linux__)
#include <sys/sysinfo.h>
#endif
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return 1;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 1000000000;  // the counter counts nanoseconds
    return 1;
}

namespace {

// The value of PRETTY_NAME in an os-release file, without its quotes.
// `unreadable` is set when the file is there but could not be read (no
// descriptor free, no permission), rather than missing.
bool read_pretty_name(const char* path, char* out, size_t size, bool& unreadable)
{
    std::FILE* file = std::fopen(path, "r");
    if (!file) {
        unreadable = unreadable || errno != ENOENT;
        return false;
    }
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "PRETTY_NAME=", 12) != 0) continue;
        char* value = line + 12;
        value[std::strcspn(value, "\r\n")] = '\0';
        size_t length = std::strlen(value);
        if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
            value[length - 1] = '\0';
            ++value;
        }
        const size_t kept = std::min(std::strlen(value), size - 1);
        std::memcpy(out, value, kept);
        out[kept] = '\0';
        found = true;
    }
    std::fclose(file);
    return found;
}

}  // namespace

// A Linux kernel described in the layout of the Windows record: the release's
// first two numbers as the version, its third as the build, and the
// distribution's name where Windows puts its service pack.
BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    utsname names;
    if (uname(&names) != 0) return 0;
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
    info->dwPlatformId = VER_PLATFORM_LINUX;
    char* text = info->szCSDVersion;
    const size_t size = sizeof info->szCSDVersion;
    // The kernel's own version text stands in only where the system has no
    // os-release; one that could not be read leaves the name unknown.
    bool unreadable = false;
    if (!read_pretty_name("/etc/os-release", text, size, unreadable) &&
        !read_pretty_name("/usr/lib/os-release", text, size, unreadable)) {
        std::snprintf(text, size, "%s", unreadable ? "unknown" : names.version);
    }
    return 1;
}

namespace {

// A "Name:   value kB" figure of /proc/meminfo, in bytes; 0 when missing.
// Where the file cannot be opened (no descriptor free), the kernel's
// sysinfo record, which needs none, gives the total and the free memory.
DWORDLONG meminfo_bytes(const char* name)
{
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) {
#if defined(__linux__)
        struct sysinfo record;
        if (sysinfo(&record) == 0) {
            const DWORDLONG unit = record.mem_unit ? record.mem_unit : 1;
            if (std::strcmp(name, "MemTotal") == 0) return record.totalram * unit;
            if (std::strcmp(name, "MemAvailable") == 0)
                return (record.freeram + record.bufferram) * unit;
        }
#endif
        return 0;
    }
    char line[256];
    const size_t name_length = std::strlen(name);
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, name, name_length) == 0 && line[name_length] == ':') {
            std::sscanf(line + name_length + 1, "%llu", &kilobytes);
            break;
        }
    }
    std::fclose(file);
    return static_cast<DWORDLONG>(kilobytes) * 1024;
}

// Reached as on Windows, through GetProcAddress.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status)
{
    status->ullTotalPhys = meminfo_bytes("MemTotal");
    status->ullAvailPhys = meminfo_bytes("MemAvailable");
    if (status->ullTotalPhys == 0) {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page_size = sysconf(_SC_PAGESIZE);
        if (pages > 0 && page_size > 0)
            status->ullTotalPhys =
                static_cast<DWORDLONG>(pages) * static_cast<DWORDLONG>(page_size);
    }
    if (status->ullTotalPhys > 0)
        status->dwMemoryLoad =
            static_cast<DWORD>(100 - status->ullAvailPhys * 100 / status->ullTotalPhys);
    return 1;
}

}  // namespace

// The old call's record, its byte counts capped at what they can hold.
void GlobalMemoryStatus(MEMORYSTATUS* status)
{
    MEMORYSTATUSEX full;
    std::memset(&full, 0, sizeof full);
    full.dwLength = sizeof full;
    GlobalMemoryStatusEx(&full);
    const DWORDLONG largest = static_cast<SIZE_T>(-1);
    status->dwMemoryLoad = full.dwMemoryLoad;
    status->dwTotalPhys = static_cast<SIZE_T>(std::min(full.ullTotalPhys, largest));
    status->dwAvailPhys = static_cast<SIZE_T>(std::min(full.ullAvailPhys, largest));
}

namespace {

// The one module and procedure the benchmark looks up at run time.
char kernel32_module;

}  // namespace

HMODULE GetModuleHandleA(const char* module_name)
{
    return module_name && strcasecmp(module_name, "kernel32.dll") == 0 ? &kernel32_module : nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* procedure_name)
{
    if (module != &kernel32_module || !procedure_name) return nullptr;
    if (std::strcmp(procedure_name, "GlobalMemoryStatusEx") == 0)
        return reinterpret_cast<FARPROC>(&GlobalMemoryStatusEx);
    return nullptr;
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    const long page_size = sysconf(_SC_PAGESIZE);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwPageSize = page_size > 0 ? static_cast<DWORD>(page_size) : 4096;
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
#if defined(__x86_64__)
    info->dwProcessorType = PROCESSOR_AMD_X86_64;
#elif defined(__aarch64__)
    info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    info->dwProcessorType = 0;
#else
    // 32-bit x86 and others: a Pentium-class type, so the CPUID path runs.
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#endif
}

void Sleep(DWORD milliseconds)
{
    timespec wait;
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    while (nanosleep(&wait, &wait) != 0) {
    }
}
