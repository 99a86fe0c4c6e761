// The Linux readers of the machine's facts, over small fake /proc and /sys
// trees, and once over the machine's own.
#include "fakes/fake_machine_root.h"
#include "platform/machine.h"
#include "platform/own_cpu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

using namespace whetstone;

namespace {

std::string governor_of(const char* root, int cpu)
{
    char text[32];
    cpu_governor(root, cpu, text, sizeof text);
    return text;
}

std::vector<int32_t> siblings_of(const char* root, int32_t cpu)
{
    int32_t list[8];
    const int32_t count = cpu_core_siblings(root, cpu, list, 8);
    return std::vector<int32_t>(list, list + (count < 8 ? count : 8));
}

TEST(MachinePosix, GovernorOfEachCpu)
{
    FakeMachineRoot root;
    root.governor(0, "powersave");
    root.governor(1, "performance");
    EXPECT_EQ(governor_of(root.c_str(), 0), "powersave");
    EXPECT_EQ(governor_of(root.c_str(), 1), "performance");
    EXPECT_EQ(governor_of(root.c_str(), 2), "");  // no cpufreq for it
    // A root named with a trailing slash reads the same files.
    EXPECT_EQ(governor_of((root.text() + "/").c_str(), 0), "powersave");
}

TEST(MachinePosix, BoostFromEachSwitchTheKernelOffers)
{
    const struct {
        const char* file;
        const char* content;
        int32_t state;
    } cases[] = {
        {"sys/devices/system/cpu/cpufreq/boost", "1\n", 1},
        {"sys/devices/system/cpu/cpufreq/boost", "0\n", 0},
        {"sys/devices/system/cpu/cpufreq/policy0/boost", "1\n", 1},
        {"sys/devices/system/cpu/intel_pstate/no_turbo", "0\n", 1},  // turbo allowed
        {"sys/devices/system/cpu/intel_pstate/no_turbo", "1\n", 0},
        {nullptr, nullptr, -1},
    };
    for (const auto& c : cases) {
        FakeMachineRoot root;
        if (c.file) root.file(c.file, c.content);
        EXPECT_EQ(boost_state(root.c_str()), c.state)
            << (c.file ? c.file : "no file") << " " << (c.content ? c.content : "");
    }
    // The global switch is read before intel_pstate's.
    FakeMachineRoot both;
    both.file("sys/devices/system/cpu/cpufreq/boost", "0\n");
    both.file("sys/devices/system/cpu/intel_pstate/no_turbo", "0\n");
    EXPECT_EQ(boost_state(both.c_str()), 0);
}

TEST(MachinePosix, RunnableTasksFromLoadavgOrStat)
{
    const struct {
        const char* loadavg;
        const char* stat;
        int32_t runnable;
    } cases[] = {
        {"0.52 0.58 0.59 3/412 99821\n", nullptr, 3},
        {"0.00 0.00 0.00 1/90 12\n", "procs_running 7\n", 1},  // loadavg first
        {nullptr, "cpu  10 0 5 100\nintr 0\nprocs_running 5\nprocs_blocked 0\n", 5},
        {"garbage\n", "procs_running 2\n", 2},
        {"garbage\n", nullptr, -1},
        {nullptr, "cpu  1 2 3\n", -1},
        {nullptr, nullptr, -1},
    };
    for (const auto& c : cases) {
        FakeMachineRoot root;
        if (c.loadavg) root.file("proc/loadavg", c.loadavg);
        if (c.stat) root.file("proc/stat", c.stat);
        EXPECT_EQ(runnable_task_count(root.c_str()), c.runnable)
            << (c.loadavg ? c.loadavg : "-") << " / " << (c.stat ? c.stat : "-");
    }
}

// The calling thread's run-queue wait, the second field of its schedstat.
TEST(MachinePosix, OwnRunQueueWait)
{
    const struct {
        const char* schedstat;
        int64_t waited;
    } cases[] = {
        {"5899839 32599611 3\n", 32599611},
        {"18446744073709 0 1\n", 0},
        {"5899839\n", -1},  // one field: unreadable
        {"x y z\n", -1},
        {nullptr, -1},  // no file
    };
    for (const auto& c : cases) {
        FakeMachineRoot root;
        if (c.schedstat) root.file("proc/thread-self/schedstat", c.schedstat);
        EXPECT_EQ(own_run_queue_wait_ns(root.c_str()), c.waited)
            << (c.schedstat ? c.schedstat : "-");
    }
}

TEST(MachinePosix, TopologyOfCoresAndSiblings)
{
    FakeMachineRoot root;
    root.two_cores_of_two_threads();
    EXPECT_EQ(online_cpu_count(root.c_str()), 4);
    EXPECT_EQ(physical_core_count(root.c_str()), 2);
    EXPECT_EQ(siblings_of(root.c_str(), 1), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(siblings_of(root.c_str(), 2), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(siblings_of(root.c_str(), 7), (std::vector<int32_t>{}));  // not there
    // More siblings than the caller has room for: the count is still whole.
    int32_t one[1];
    EXPECT_EQ(cpu_core_siblings(root.c_str(), 0, one, 1), 2);
    EXPECT_EQ(one[0], 0);
}

TEST(MachinePosix, CpuListsInEveryForm)
{
    const struct {
        const char* online;
        int32_t logical;
        int32_t cores;  // each CPU its own core
    } cases[] = {
        {"0\n", 1, 1},       {"0-7\n", 8, 8}, {"0,2,4-5\n", 4, 4},
        {"0-1,8-9\n", 4, 4}, {"3-1\n", 0, 0},  // malformed: unknown
        {"x\n", 0, 0},
    };
    for (const auto& c : cases) {
        FakeMachineRoot root;
        root.file("sys/devices/system/cpu/online", c.online);
        for (int cpu = 0; cpu < 10; ++cpu) root.siblings(cpu, std::to_string(cpu));
        EXPECT_EQ(online_cpu_count(root.c_str()), c.logical) << c.online;
        EXPECT_EQ(physical_core_count(root.c_str()), c.cores) << c.online;
    }
    // Siblings given as a range count once per core.
    FakeMachineRoot ranges;
    ranges.file("sys/devices/system/cpu/online", "0-3\n");
    for (int cpu = 0; cpu < 4; ++cpu) ranges.siblings(cpu, cpu < 2 ? "0-1" : "2-3");
    EXPECT_EQ(physical_core_count(ranges.c_str()), 2);
    // A CPU without topology makes the core count unknown rather than wrong.
    FakeMachineRoot missing;
    missing.file("sys/devices/system/cpu/online", "0-1\n");
    missing.siblings(0, "0");
    EXPECT_EQ(physical_core_count(missing.c_str()), 0);
}

TEST(MachinePosix, CacheSizesOfCpuZero)
{
    FakeMachineRoot root;
    root.two_cores_of_two_threads();
    EXPECT_EQ(cache_size_kb(root.c_str(), 1, CacheKind::data), 48u);
    EXPECT_EQ(cache_size_kb(root.c_str(), 1, CacheKind::instruction), 32u);
    EXPECT_EQ(cache_size_kb(root.c_str(), 2, CacheKind::unified), 2048u);
    EXPECT_EQ(cache_size_kb(root.c_str(), 3, CacheKind::unified), 32768u);
    EXPECT_EQ(cache_size_kb(root.c_str(), 2, CacheKind::data), 0u);
    EXPECT_EQ(cache_size_kb(root.c_str(), 4, CacheKind::unified), 0u);
    FakeMachineRoot bytes;
    bytes.cache(0, 1, "Data", "65536");  // a plain byte count
    EXPECT_EQ(cache_size_kb(bytes.c_str(), 1, CacheKind::data), 64u);
}

TEST(MachinePosix, OperatingSystemAndKernel)
{
    const struct {
        const char* file;
        const char* content;
        const char* name;
    } cases[] = {
        {"etc/os-release",
         "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"etc/os-release", "PRETTY_NAME=Alpine\n", "Alpine"},
        {"usr/lib/os-release", "PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
        {"etc/os-release", "NAME=Nothing\n", ""},
    };
    for (const auto& c : cases) {
        FakeMachineRoot root;
        root.file(c.file, c.content);
        char text[128];
        os_name_text(root.c_str(), text, sizeof text);
        EXPECT_STREQ(text, c.name);
    }
    FakeMachineRoot root;
    root.file("proc/sys/kernel/ostype", "Linux\n");
    root.file("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    char text[128];
    kernel_text(root.c_str(), text, sizeof text);
    EXPECT_STREQ(text, "Linux 6.1.0-18-amd64");
    // An empty fake root knows no kernel; only the machine's own root falls back on uname.
    FakeMachineRoot empty;
    kernel_text(empty.c_str(), text, sizeof text);
    EXPECT_STREQ(text, "");
}

// proc/stat with the same steal on every CPU the test may run on: 25
// ticks of the kernel's clock in the eighth field.
std::string proc_stat_with_steal(int ticks)
{
    std::string text = "cpu  100 0 50 9000 3 0 2 " + std::to_string(15 * ticks) + " 0 0\n";
    for (int cpu = 0; cpu < 1024; ++cpu)
        text +=
            "cpu" + std::to_string(cpu) + " 10 0 5 900 0 0 1 " + std::to_string(ticks) + " 0 0\n";
    return text + "intr 12345 0 0 0\nprocs_running 1\n";
}

// Which control group's cpu.stat holds the process's throttled time, in
// each layout the kernel mounts, and the schedstat wait and the steal beside it.
TEST(MachinePosix, OwnCpuReadingsFromEachLayout)
{
    const int64_t tick_ns = 1000000000 / sysconf(_SC_CLK_TCK);
    const struct {
        const char* layout;
        const char* cgroup;  // proc/self/cgroup
        const char* stat;    // the cpu.stat written, below the root
        const char* line;
        int64_t throttled_ns;  // -1: unknown
    } cases[] = {
        {"v1 cpu,cpuacct", "2:cpu,cpuacct:/job\n1:memory:/other\n0::/\n",
         "sys/fs/cgroup/cpu,cpuacct/job/cpu.stat", "nr_periods 9\nthrottled_time 4800000000\n",
         4800000000},
        {"v1 cpu alone", "1:cpu:/job\n", "sys/fs/cgroup/cpu/job/cpu.stat",
         "nr_throttled 3\nthrottled_time 77\n", 77},
        {"v1 at the top", "1:cpu:/\n", "sys/fs/cgroup/cpu/cpu.stat", "throttled_time 5\n", 5},
        {"v2", "0::/user.slice/job\n", "sys/fs/cgroup/user.slice/job/cpu.stat",
         "usage_usec 10\nthrottled_usec 2500\n", 2500000},
        {"v2 of a hybrid", "1:memory:/\n0::/job\n", "sys/fs/cgroup/unified/job/cpu.stat",
         "throttled_usec 1\n", 1000},
        {"v2 without the CPU controller", "0::/job\n", "sys/fs/cgroup/job/cpu.stat",
         "usage_usec 10\n", -1},
        {"v1 named hierarchy only", "9:name=systemd:/\n", "sys/fs/cgroup/systemd/cpu.stat",
         "throttled_time 5\n", -1},
        {"no groups", nullptr, nullptr, nullptr, -1},
    };
    for (const auto& c : cases) {
        FakeMachineRoot root;
        if (c.cgroup) root.file("proc/self/cgroup", c.cgroup);
        if (c.stat) root.file(c.stat, c.line);
        root.file("proc/thread-self/schedstat", "5899839 32599611 3\n");
        root.file("proc/stat", proc_stat_with_steal(25));
        prepare_own_cpu_reading(root.c_str());
        OwnCpuReading reading;
        read_own_cpu(reading);
        EXPECT_EQ(reading.throttled_ns.value_or(-1), c.throttled_ns) << c.layout;
        EXPECT_EQ(reading.wait_ns.value_or(-1), 32599611) << c.layout;
        EXPECT_EQ(reading.steal_ns.value_or(-1), 25 * tick_ns) << c.layout;
        ASSERT_TRUE(reading.wall_ns && reading.cpu_ns) << c.layout;
    }
    // A root without the files knows only the clocks.
    FakeMachineRoot empty;
    prepare_own_cpu_reading(empty.c_str());
    OwnCpuReading reading;
    read_own_cpu(reading);
    EXPECT_TRUE(reading.wall_ns && reading.cpu_ns);
    EXPECT_FALSE(reading.wait_ns || reading.steal_ns || reading.throttled_ns);
    prepare_own_cpu_reading(machine_root);
}

// The differences of two readings: a figure missing or gone back is
// unknown, never 0; a steal read on two CPUs is unknown.
TEST(OwnCpu, ShareBetweenTwoReadings)
{
    OwnCpuReading before, after;
    before.wall_ns = 1000000000;
    after.wall_ns = 3000000000;
    before.cpu_ns = 0;
    after.cpu_ns = 1000000000;
    before.wait_ns = 10;
    after.wait_ns = 500000010;
    before.steal_ns = 0;
    after.steal_ns = 200000000;
    before.steal_cpu = after.steal_cpu = 3;
    before.throttled_ns = 5;
    after.throttled_ns = 4;  // went back
    OwnCpuShare share = own_cpu_share(before, after);
    EXPECT_DOUBLE_EQ(share.seconds, 2);
    EXPECT_DOUBLE_EQ(share.share.value_or(-1), 0.5);
    EXPECT_DOUBLE_EQ(share.share_grain, 0);
    EXPECT_DOUBLE_EQ(share.waited_seconds.value_or(-1), 0.5);
    EXPECT_DOUBLE_EQ(share.steal_seconds.value_or(-1), 0.2);
    EXPECT_FALSE(share.throttled_seconds);
    // A CPU time that steps by 10 ms at each reading: the share may be off by 1 %.
    before.cpu_grain_ns = after.cpu_grain_ns = 10000000;
    EXPECT_DOUBLE_EQ(own_cpu_share(before, after).share_grain, 0.01);
    after.steal_cpu = 4;
    after.cpu_ns.reset();
    share = own_cpu_share(before, after);
    EXPECT_FALSE(share.steal_seconds);
    EXPECT_FALSE(share.share);

    // Two parts together: the share weighted by their seconds; one part's
    // unknown wait makes the sum's unknown.
    OwnCpuShare parts[2];
    parts[0].seconds = 1;
    parts[0].share = 1.0;
    parts[0].waited_seconds = 0.0;
    parts[1].seconds = 3;
    parts[1].share = 0.2;
    const OwnCpuShare sum = combined_share(parts, 2);
    EXPECT_DOUBLE_EQ(sum.seconds, 4);
    EXPECT_DOUBLE_EQ(sum.share.value_or(-1), 0.4);
    EXPECT_FALSE(sum.waited_seconds);
    EXPECT_FALSE(combined_share(parts, 0).share);
}

// This thread's own share while it spins: nearly all of its CPU unless the
// machine is loaded; CPU time never runs ahead of the clock by more than its grain.
TEST(OwnCpu, ThisThreadSpinning)
{
    prepare_own_cpu_reading(machine_root);
    OwnCpuReading before, after;
    read_own_cpu(before);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end) {
    }
    read_own_cpu(after);
    const OwnCpuShare share = own_cpu_share(before, after);
    EXPECT_GE(share.seconds, 0.2);
    ASSERT_TRUE(share.share);
    EXPECT_GT(*share.share, 0.0);
    EXPECT_LE(*share.share, 1.01);
    EXPECT_TRUE(share.waited_seconds);
}

// The readers over this machine's own files: whatever it is, they see a CPU.
TEST(MachinePosix, ThisMachine)
{
    EXPECT_GE(online_cpu_count(machine_root), 1);
    char kernel[128];
    kernel_text(machine_root, kernel, sizeof kernel);
    EXPECT_NE(std::string(kernel), "");
    EXPECT_GE(runnable_task_count(machine_root), 1);  // this test is running
    EXPECT_GE(own_run_queue_wait_ns(machine_root), 0);
}

}  // namespace
