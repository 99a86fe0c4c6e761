#include "sysinfo.h"
#include "platform/windows_api.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

char os_line[200];
char memory_line[200];
OSVERSIONINFOA os_version;
MEMORYSTATUSEX memory_status;

namespace {

void describe_os()
{
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    char build_text[20] = {};
    const char* os_name = "OS?";
    if (!GetVersionExA(&version)) {
        // Nothing in the record can be trusted: name no system.
        std::memset(&version, 0, sizeof version);
        version.dwPlatformId = 0xFFFFFFFF;
    }
    version.szCSDVersion[sizeof version.szCSDVersion - 1] = '\0';

    switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        os_name = " Windows 3.1";
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        os_name = version.dwMinorVersion == 0 ? " Windows 95" : " Windows 98";
        std::snprintf(build_text, sizeof build_text, "build %u,",
                      static_cast<unsigned>(version.dwBuildNumber & 0xFFFF));
        break;
    case VER_PLATFORM_WIN32_NT:
        os_name = " Windows NT";
        std::snprintf(build_text, sizeof build_text, "build %d,",
                      static_cast<int>(version.dwBuildNumber));
        break;
    case VER_PLATFORM_LINUX:
        os_name = " Linux";
        std::snprintf(build_text, sizeof build_text, "build %u,",
                      static_cast<unsigned>(version.dwBuildNumber));
        break;
    default:
        break;
    }
    std::snprintf(os_line, sizeof os_line, "%s Version %d.%d, %s %s", os_name,
                  static_cast<int>(version.dwMajorVersion),
                  static_cast<int>(version.dwMinorVersion), build_text, version.szCSDVersion);
    os_version = version;
}

// The memory line from the record of physical_memory_status.
void describe_memory()
{
    memory_status = physical_memory_status();
    std::snprintf(memory_line, sizeof memory_line, " Memory %" PRIu64 " KB, Free %" PRIu64 " KB",
                  static_cast<uint64_t>(memory_status.ullTotalPhys >> 10),
                  static_cast<uint64_t>(memory_status.ullAvailPhys >> 10));
}

}  // namespace

// GlobalMemoryStatusEx where the system has it, so that the figures stay true
// at 4 GB and more; it is looked up at run time, so that the program still
// loads on the systems before it, where GlobalMemoryStatus answers.
MEMORYSTATUSEX physical_memory_status()
{
    uint64_t total = 0, available = 0;
    MEMORYSTATUSEX status_ex;
    std::memset(&status_ex, 0, sizeof status_ex);
    status_ex.dwLength = sizeof status_ex;
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const FARPROC found = kernel ? GetProcAddress(kernel, "GlobalMemoryStatusEx") : nullptr;
    if (found && reinterpret_cast<GlobalMemoryStatusExCall>(found)(&status_ex)) {
        total = status_ex.ullTotalPhys;
        available = status_ex.ullAvailPhys;
    } else {
        MEMORYSTATUS status;
        std::memset(&status, 0, sizeof status);
        status.dwLength = sizeof status;
        GlobalMemoryStatus(&status);
        total = status.dwTotalPhys;
        available = status.dwAvailPhys;
    }
    status_ex.ullTotalPhys = total;
    status_ex.ullAvailPhys = available;
    return status_ex;
}

void describe_system()
{
    describe_os();
    describe_processor();
    describe_memory();
}
