#include "sysinfo.h"
#include "../platform/windows_api.h"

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
                  static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
                  build_text, version.szCSDVersion);
    os_version = version;
}

void describe_memory()
{
    MEMORYSTATUSEX status;
    std::memset(&status, 0, sizeof status);
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    std::snprintf(memory_line, sizeof memory_line, " Memory %" PRIu64 " KB, Free %" PRIu64 " KB",
                  static_cast<uint64_t>(status.ullTotalPhys >> 10),
                  static_cast<uint64_t>(status.ullAvailPhys >> 10));
    memory_status = status;
}

}  // namespace

void describe_system()
{
    describe_os();
    describe_processor();
    describe_memory();
}
