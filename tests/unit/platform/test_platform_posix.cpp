// The POSIX platform layer on the machine the tests run on: the lines it
// gives must describe this machine as the kernel itself does.
#include "platform/platform.h"
#include "platform/windows_api.h"
#include "sysinfo/sysinfo.h"
#include "test_support.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <algorithm>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

using namespace whetstone;

namespace {

// The value of a "name: value" or "name=value" line of a system file.
std::string field_of(const char* path, const std::string& name, char separator)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(separator);
        if (at == std::string::npos) continue;
        std::string key = line.substr(0, at);
        key.erase(key.find_last_not_of(" \t") + 1);
        if (key != name) continue;
        std::string value = line.substr(at + 1);
        value.erase(0, value.find_first_not_of(" \t\""));
        value.erase(value.find_last_not_of(" \t\"") + 1);
        return value;
    }
    return "";
}

TEST(PosixPlatform, VersionRecordDescribesTheRunningKernel)
{
    SystemDescription system = {};
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);

    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_LINUX);
    EXPECT_EQ(info.dwMajorVersion, major);
    EXPECT_EQ(info.dwMinorVersion, minor);
    EXPECT_EQ(info.dwBuildNumber, build);
    const std::string pretty = field_of("/etc/os-release", "PRETTY_NAME", '=');
    if (!pretty.empty()) {
        EXPECT_EQ(std::string(info.szCSDVersion), pretty.substr(0, 127));
    }

    describe_system(system);
    char expected[200];
    std::snprintf(expected, sizeof expected, " Linux Version %u.%u, build %u, %s", major, minor,
                  build, info.szCSDVersion);
    EXPECT_STREQ(system.os_line, expected);
}

TEST(PosixPlatform, MemoryFiguresAgreeWithTheKernel)
{
    const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "GlobalMemoryStatusExA"), nullptr);
    const FARPROC found = GetProcAddress(kernel, "GlobalMemoryStatusEx");
    ASSERT_NE(found, nullptr);
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    EXPECT_TRUE(reinterpret_cast<GlobalMemoryStatusExCall>(found)(&status));
    const uint64_t total_kb = std::stoull(field_of("/proc/meminfo", "MemTotal", ':'));
    const uint64_t available_kb = std::stoull(field_of("/proc/meminfo", "MemAvailable", ':'));
    EXPECT_EQ(status.ullTotalPhys, total_kb * 1024);
    // Available memory moves while the test runs; it must be the same figure.
    EXPECT_NEAR(static_cast<double>(status.ullAvailPhys) / 1024, static_cast<double>(available_kb),
                0.02 * total_kb);

    // The old call: the same total, capped at what its record holds.
    MEMORYSTATUS old_status{};
    old_status.dwLength = sizeof old_status;
    GlobalMemoryStatus(&old_status);
    EXPECT_EQ(static_cast<uint64_t>(old_status.dwTotalPhys),
              std::min<uint64_t>(status.ullTotalPhys, static_cast<SIZE_T>(-1)));
}

#if defined(__aarch64__)
// The 64-bit ARM layer, here or under an emulator (whose figures these are):
// the capabilities are the kernel's own, floating point and Advanced SIMD
// among them, the implementer agrees with /proc/cpuinfo where that names
// one, and the line has its shape.
TEST(PosixPlatform, Arm64LineDescribesThisProcessor)
{
    SystemDescription system = {};
    describe_processor(system);
    EXPECT_EQ(system.features_code & 0x3, 0x3u);  // HWCAP_FP, HWCAP_ASIMD
    const std::string implementer = field_of("/proc/cpuinfo", "CPU implementer", ':');
    if (!implementer.empty()) {
        EXPECT_EQ(system.model_code >> 24, std::stoul(implementer, nullptr, 16));
    }
    char codes[64];
    std::snprintf(codes, sizeof codes, ", Features Code %08X, Model Code %08X, ",
                  system.features_code, system.model_code);
    EXPECT_NE(std::string(system.cpu_line).find(codes), std::string::npos) << system.cpu_line;
    EXPECT_TRUE(std::regex_match(
        std::string(system.cpu_line),
        std::regex(R"( CPU [A-Za-z0-9 ]+, Features Code [0-9A-F]{8}, Model Code [0-9A-F]{8}, )"
                   R"((0 MHz|[1-9]\d* MHz \((cpufreq maximum|timed additions)\)))")))
        << system.cpu_line;
    std::printf("%s\n", system.cpu_line);
}
#else
TEST(PosixPlatform, ProcessorLineNamesThisProcessor)
{
    SystemDescription system = {};
    describe_processor(system);
    if (running_emulated()) {
        // The emulator's virtual processor, not the one the kernel describes:
        // only the line's format is checked.
        EXPECT_TRUE(std::regex_match(
            system.cpu_line,
            std::regex(
                R"( CPU \S.{11}, Features Code [0-9A-F]{8}, Model Code [0-9A-F]{8}, \d+ MHz)")))
            << "EMULATED: " << system.cpu_line;
        return;
    }
    const std::string vendor = field_of("/proc/cpuinfo", "vendor_id", ':');
    if (vendor.empty()) GTEST_SKIP() << "no vendor in /proc/cpuinfo";
    EXPECT_EQ(std::string(system.cpu_vendor), vendor);
    // Family, model and stepping as the kernel decodes them from the model code.
    const unsigned base_family = (system.model_code >> 8) & 0xF;
    const unsigned family =
        base_family == 0xF ? base_family + ((system.model_code >> 20) & 0xFF) : base_family;
    const unsigned model =
        (base_family == 0x6 || base_family == 0xF)
            ? (((system.model_code >> 16) & 0xF) << 4) | ((system.model_code >> 4) & 0xF)
            : (system.model_code >> 4) & 0xF;
    EXPECT_EQ(std::to_string(family), field_of("/proc/cpuinfo", "cpu family", ':'));
    EXPECT_EQ(std::to_string(model), field_of("/proc/cpuinfo", "model", ':'));
    EXPECT_EQ(std::to_string(system.model_code & 0xF), field_of("/proc/cpuinfo", "stepping", ':'));
    // The FPU and TSC feature bits are set on any processor this runs on.
    EXPECT_EQ(system.features_code & 0x11, 0x11u);
    EXPECT_GT(system.cpu_mhz, 100u);
    char codes[64];
    std::snprintf(codes, sizeof codes, ", Features Code %08X, Model Code %08X, ",
                  system.features_code, system.model_code);
    EXPECT_NE(std::string(system.cpu_line).find(codes), std::string::npos) << system.cpu_line;
}

#endif

TEST(PosixPlatform, CounterCountsNanosecondsForward)
{
    LARGE_INTEGER frequency, first, second;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&first);
    Sleep(20);
    QueryPerformanceCounter(&second);
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    EXPECT_GE(second.QuadPart - first.QuadPart, 20000000);
}

class PosixResultsFile : public ScratchDirectory {};

TEST_F(PosixResultsFile, AppendsWholeAndReportsTheSystemsReason)
{
    write_file("Whets.txt", "before");
    int handle = results_file_open("Whets.txt");
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(results_file_append(handle, "after\r\n", 7));
    EXPECT_TRUE(results_file_close(handle));
    // A last line without its line break is ended first.
    EXPECT_EQ(read_file("Whets.txt"), "before\r\nafter\r\n");
    handle = results_file_open("Whets.txt");
    EXPECT_TRUE(results_file_append(handle, "again\r\n", 7));
    EXPECT_TRUE(results_file_close(handle));
    EXPECT_EQ(read_file("Whets.txt"), "before\r\nafter\r\nagain\r\n");

    std::filesystem::create_directory("directory");
    EXPECT_LT(results_file_open("directory"), 0);
    EXPECT_STREQ(results_file_error_text(), std::strerror(EISDIR));

    handle = results_file_open("/dev/full");
    ASSERT_GE(handle, 0);
    EXPECT_FALSE(results_file_append(handle, "x", 1));
    EXPECT_STREQ(results_file_error_text(), std::strerror(ENOSPC));
    results_file_close(handle);
}

// An open results file replaced under its name (an editor's save), or
// removed: the next append goes where the name leads.
TEST_F(PosixResultsFile, AppendsWhereTheNameLeads)
{
    write_file("Whets.txt", "one\r\n");
    const int handle = results_file_open("Whets.txt");
    ASSERT_GE(handle, 0);
    write_file("Whets.txt.new", "one\r\nedited\r\n");
    std::filesystem::rename("Whets.txt.new", "Whets.txt");
    EXPECT_TRUE(results_file_append(handle, "two\r\n", 5));
    EXPECT_EQ(read_file("Whets.txt"), "one\r\nedited\r\ntwo\r\n");
    std::filesystem::remove("Whets.txt");
    EXPECT_TRUE(results_file_append(handle, "three\r\n", 7));
    EXPECT_EQ(read_file("Whets.txt"), "three\r\n");
    EXPECT_TRUE(results_file_close(handle));
}

// UTF-16 in either byte order is refused at the open, saying so; UTF-8 with
// its mark is appended to.
TEST_F(PosixResultsFile, RefusesUtf16)
{
    for (const char* mark : {"\xFF\xFE", "\xFE\xFF"}) {
        write_file("Whets.txt", std::string(mark) + std::string("n\0o\0", 4));
        EXPECT_LT(results_file_open("Whets.txt"), 0) << mark;
        EXPECT_NE(std::string(results_file_error_text()).find("UTF-16"), std::string::npos);
    }
    write_file("Whets.txt", "\xEF\xBB\xBFnotes\r\n");
    const int handle = results_file_open("Whets.txt");
    EXPECT_GE(handle, 0);
    results_file_close(handle);
}

// The CPUs are those of this process's affinity mask, as the kernel gives it.
TEST(PosixPlatform, UsableCpusAreTheAffinityMask)
{
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    std::vector<int> expected;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask)) expected.push_back(cpu);

    std::vector<int> cpus(CPU_SETSIZE, -1);
    ASSERT_EQ(usable_cpus(cpus.data(), CPU_SETSIZE), static_cast<int>(expected.size()));
    cpus.resize(expected.size());
    EXPECT_EQ(cpus, expected);

    // A list too short for them all gets the first and the whole count.
    int first = -1;
    EXPECT_EQ(usable_cpus(&first, 1), static_cast<int>(expected.size()));
    EXPECT_EQ(first, expected.front());
}

// Pinning binds the calling thread alone, to that CPU alone.
TEST(PosixPlatform, PinningBindsTheCallingThreadToOneCpu)
{
    int cpus[CPU_SETSIZE];
    const int count = usable_cpus(cpus, CPU_SETSIZE);
    ASSERT_GT(count, 0);
    const int last = cpus[count < CPU_SETSIZE ? count - 1 : CPU_SETSIZE - 1];
    int status = -1;
    int running_on = -1;
    cpu_set_t pinned_mask;
    CPU_ZERO(&pinned_mask);
    std::thread([&] {
        status = pin_current_thread(last);
        sched_getaffinity(0, sizeof pinned_mask, &pinned_mask);
        running_on = sched_getcpu();
    }).join();
    EXPECT_EQ(status, 0) << cpu_error_text(status);
    EXPECT_EQ(CPU_COUNT(&pinned_mask), 1);
    EXPECT_TRUE(CPU_ISSET(last, &pinned_mask));
    EXPECT_EQ(running_on, last);
    // This thread keeps its whole mask.
    EXPECT_EQ(usable_cpus(cpus, CPU_SETSIZE), count);
}

TEST(PosixPlatform, PinningToACpuThatIsNotThereIsRefusedWithTheReason)
{
    for (int cpu : {-1, 1 << 16}) {
        int status = 0;
        std::thread([&] { status = pin_current_thread(cpu); }).join();
        EXPECT_EQ(status, EINVAL) << cpu;
        EXPECT_STREQ(cpu_error_text(status), std::strerror(EINVAL));
    }
}

// A write that stores part of the report and then fails: here the file-size
// limit (ulimit -f) lets 100 bytes of 500 in. The program ignores SIGXFSZ, so
// the write fails instead of killing the run, and the part that went in is
// taken back: the earlier content stays exactly.
TEST_F(PosixResultsFile, AWriteCutShortIsTakenBack)
{
    write_file("Whets.txt", "before\r\n");
    prepare_console();
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 108;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int handle = results_file_open("Whets.txt");
    const std::string report(500, 'r');
    const bool appended = handle >= 0 && results_file_append(handle, report.data(), report.size());
    const std::string error = results_file_error_text();
    if (handle >= 0) results_file_close(handle);
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_GE(handle, 0);
    EXPECT_FALSE(appended);
    EXPECT_EQ(error, std::strerror(EFBIG));
    EXPECT_EQ(read_file("Whets.txt"), "before\r\n");

    // Below the limit the same call appends the whole report.
    const int again = results_file_open("Whets.txt");
    ASSERT_GE(again, 0);
    EXPECT_TRUE(results_file_append(again, report.data(), report.size()));
    results_file_close(again);
    EXPECT_EQ(read_file("Whets.txt"), "before\r\n" + report);
}

// Runs results_file_open(name) in a child process and gives its outcome: 1
// opened, 0 failed with ENXIO, -1 anything else, or "hung" when it had not
// returned after two seconds (the child is then killed).
std::string open_in_child(const char* name)
{
    const pid_t child = fork();
    if (child == 0) {
        const int handle = results_file_open(name);
        _exit(handle >= 0                                                         ? 1
              : std::strcmp(results_file_error_text(), std::strerror(ENXIO)) == 0 ? 0
                                                                                  : 2);
    }
    for (int tenth = 0; tenth < 20; ++tenth) {
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return code == 1 ? "opened" : code == 0 ? "failed with ENXIO" : "failed otherwise";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return "hung";
}

TEST_F(PosixResultsFile, AFifoWithoutAReaderFailsAtOnce)
{
    ASSERT_EQ(mkfifo("Whets.txt", 0644), 0);
    EXPECT_EQ(open_in_child("Whets.txt"), "failed with ENXIO");
}

TEST_F(PosixResultsFile, AFifoWithAReaderReceivesTheReportThroughABlockingHandle)
{
    ASSERT_EQ(mkfifo("Whets.txt", 0644), 0);
    const int reader = open("Whets.txt", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(open_in_child("Whets.txt"), "opened");
    const int handle = results_file_open("Whets.txt");
    ASSERT_GE(handle, 0);
    // Non-blocking only for the open: a report larger than the pipe's buffer
    // must wait for the reader, not fail with EAGAIN.
    EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(results_file_append(handle, "report\r\n", 8));
    EXPECT_TRUE(results_file_close(handle));
    char received[16] = {};
    EXPECT_EQ(read(reader, received, sizeof received), 8);
    EXPECT_STREQ(received, "report\r\n");
    close(reader);
}

TEST_F(PosixResultsFile, ReplaceFileTakesTheNameInOneStep)
{
    write_file("new.tmp", "new");
    write_file("doc.json", "old");
    EXPECT_TRUE(replace_file("new.tmp", "doc.json"));
    EXPECT_EQ(read_file("doc.json"), "new");
    EXPECT_FALSE(std::filesystem::exists("new.tmp"));
    EXPECT_FALSE(replace_file("missing.tmp", "doc.json"));
    EXPECT_STREQ(results_file_error_text(), std::strerror(ENOENT));
    EXPECT_EQ(read_file("doc.json"), "new");
}

TEST(PosixPlatform, HostNameAsTheKernelGivesIt)
{
    char name[256];
    host_name(name, sizeof name);
    utsname system;
    ASSERT_EQ(uname(&system), 0);
    EXPECT_STREQ(name, system.nodename);
}

}  // namespace
