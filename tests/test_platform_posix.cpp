// The POSIX platform layer on the machine the tests run on: the lines it
// gives must describe this machine as the kernel itself does.
#include "platform/platform.h"
#include "platform/windows_api.h"
#include "sysinfo/sysinfo.h"
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <sstream>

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

    describe_system();
    char expected[200];
    std::snprintf(expected, sizeof expected, " Linux Version %u.%u, build %u, %s", major, minor, build,
                  info.szCSDVersion);
    EXPECT_STREQ(os_line, expected);
}

TEST(PosixPlatform, MemoryFiguresAgreeWithTheKernel)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    const uint64_t total_kb = std::stoull(field_of("/proc/meminfo", "MemTotal", ':'));
    const uint64_t available_kb = std::stoull(field_of("/proc/meminfo", "MemAvailable", ':'));
    EXPECT_EQ(status.ullTotalPhys, total_kb * 1024);
    // Available memory moves while the test runs; it must be the same figure.
    EXPECT_NEAR(static_cast<double>(status.ullAvailPhys) / 1024, static_cast<double>(available_kb),
                0.02 * total_kb);
}

TEST(PosixPlatform, ProcessorLineNamesThisProcessor)
{
    describe_processor();
    const std::string vendor = field_of("/proc/cpuinfo", "vendor_id", ':');
    if (vendor.empty()) GTEST_SKIP() << "no vendor in /proc/cpuinfo";
    EXPECT_EQ(std::string(cpu_vendor), vendor);
    // Family, model and stepping as the kernel decodes them from the model code.
    const unsigned base_family = (model_code >> 8) & 0xF;
    const unsigned family = base_family == 0xF ? base_family + ((model_code >> 20) & 0xFF) : base_family;
    const unsigned model = (base_family == 0x6 || base_family == 0xF)
                               ? (((model_code >> 16) & 0xF) << 4) | ((model_code >> 4) & 0xF)
                               : (model_code >> 4) & 0xF;
    EXPECT_EQ(std::to_string(family), field_of("/proc/cpuinfo", "cpu family", ':'));
    EXPECT_EQ(std::to_string(model), field_of("/proc/cpuinfo", "model", ':'));
    EXPECT_EQ(std::to_string(model_code & 0xF), field_of("/proc/cpuinfo", "stepping", ':'));
    // The FPU and TSC feature bits are set on any processor this runs on.
    EXPECT_EQ(features_code & 0x11, 0x11u);
    EXPECT_GT(cpu_mhz, 100u);
    char codes[64];
    std::snprintf(codes, sizeof codes, ", Features Code %08X, Model Code %08X, ", features_code, model_code);
    EXPECT_NE(std::string(cpu_line).find(codes), std::string::npos) << cpu_line;
}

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
    EXPECT_EQ(read_file("Whets.txt"), "beforeafter\r\n");

    std::filesystem::create_directory("directory");
    EXPECT_LT(results_file_open("directory"), 0);
    EXPECT_STREQ(results_file_error_text(), std::strerror(EISDIR));

    handle = results_file_open("/dev/full");
    ASSERT_GE(handle, 0);
    EXPECT_FALSE(results_file_append(handle, "x", 1));
    EXPECT_STREQ(results_file_error_text(), std::strerror(ENOSPC));
    results_file_close(handle);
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
        _exit(handle >= 0 ? 1 : std::strcmp(results_file_error_text(), std::strerror(ENXIO)) == 0 ? 0 : 2);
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

// A made-up /sys/devices/system/cpu: which governor, if any, is told.
TEST_F(PosixResultsFile, GovernorOtherThanPerformance)
{
    const auto governor = [](const char* cpu, const char* text) {
        std::filesystem::create_directories(std::string("cpu/") + cpu + "/cpufreq");
        write_file(std::string("cpu/") + cpu + "/cpufreq/scaling_governor", text);
    };
    EXPECT_EQ(governor_other_than_performance("no-such-directory"), nullptr);
    std::filesystem::create_directories("cpu/cpu0");  // no cpufreq at all, as on many virtual machines
    std::filesystem::create_directories("cpu/cpufreq/policy0");
    EXPECT_EQ(governor_other_than_performance("cpu"), nullptr);
    governor("cpu0", "performance\n");
    governor("cpu1", "performance\n");
    EXPECT_EQ(governor_other_than_performance("cpu"), nullptr);
    governor("cpu12", "powersave\n");
    ASSERT_NE(governor_other_than_performance("cpu"), nullptr);
    EXPECT_STREQ(governor_other_than_performance("cpu"), "powersave");
    // Only cpu<number> directories count.
    std::filesystem::remove_all("cpu/cpu12");
    governor("cpuidle", "ondemand\n");
    EXPECT_EQ(governor_other_than_performance("cpu"), nullptr);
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
