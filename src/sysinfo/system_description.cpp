/*
 * Describes the operating system and memory, and runs the full system description. describe_system
 * has the operating system, processor and memory parts each fill their own fields of one
 * SystemDescription. The two parts here keep the raw record beside the text line made from it, so
 * later code can use either.
 */
#include "sysinfo.h"
#include "platform/platform_calls.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace whetstone {

namespace {

void describe_os(SystemDescription& system)
{
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    // GetVersionExA uses this size to tell which structure it was given, so it must be set after
    // the clearing and before the call.
    version.dwOSVersionInfoSize = sizeof version;
    // Stays empty where no build is shown. The longest text, "build -2147483648,", takes 18
    // characters and the terminator.
    char build_text[20] = {};
    const char* os_name = "OS?";
    if (!platform().GetVersionExA(&version)) {
        // Nothing in the record can be trusted: name no system.
        std::memset(&version, 0, sizeof version);
        // Meant to reach the default case, which keeps "OS?"; with the cleared numbers the line
        // starts "OS? Version 0.0,".
        version.dwPlatformId = 0xFFFFFFFF;
    }
    // Ensures the %s in format_os_line stops inside the array.
    version.szCSDVersion[sizeof version.szCSDVersion - 1] = '\0';

    switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        os_name = " Windows 3.1";
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        os_name = version.dwMinorVersion == 0 ? " Windows 95" : " Windows 98";
        // On this platform the high half of the build number repeats the version: 0x040A08AE is
        // 4.10, and its low half 0x08AE is build 2222.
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
    format_os_line(os_name, static_cast<int>(version.dwMajorVersion),
                   static_cast<int>(version.dwMinorVersion), build_text, version.szCSDVersion,
                   system.os_line, sizeof system.os_line);
    system.os_version = version;
}

// The memory line from the record of physical_memory_status.
void describe_memory(SystemDescription& system)
{
    system.memory_status = physical_memory_status();
    // The record holds bytes and the line shows KB: 8,589,934,592 bytes shifted by 10 are
    // 8,388,608 KB.
    format_memory_line(static_cast<uint64_t>(system.memory_status.ullTotalPhys >> 10),
                       static_cast<uint64_t>(system.memory_status.ullAvailPhys >> 10),
                       system.memory_line, sizeof system.memory_line);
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
    // GlobalMemoryStatusEx fails unless its caller has set this length.
    status_ex.dwLength = sizeof status_ex;
    const HMODULE kernel = platform().GetModuleHandleA("kernel32.dll");
    const FARPROC found =
        kernel ? platform().GetProcAddress(kernel, "GlobalMemoryStatusEx") : nullptr;
    // A missing function and a failed call both lead to the older GlobalMemoryStatus.
    if (found && reinterpret_cast<GlobalMemoryStatusExCall>(found)(&status_ex)) {
        total = status_ex.ullTotalPhys;
        available = status_ex.ullAvailPhys;
    } else {
        MEMORYSTATUS status;
        std::memset(&status, 0, sizeof status);
        status.dwLength = sizeof status;
        platform().GlobalMemoryStatus(&status);
        total = status.dwTotalPhys;
        available = status.dwAvailPhys;
    }
    // After the fallback these two figures are the ones to rely on; the older call's other fields
    // are not carried over.
    status_ex.ullTotalPhys = total;
    status_ex.ullAvailPhys = available;
    return status_ex;
}

void describe_system(SystemDescription& system)
{
    describe_os(system);
    describe_processor(system);
    describe_memory(system);
}

}  // namespace whetstone
