// The machine's fingerprint from fake CPUID leaves, a fake ARM64 MIDR, a fake
// /proc and /sys, and the measured clock over a fake performance counter.
#include "fakes/fake_machine_root.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_threads.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "sysinfo/clock.h"
#include "sysinfo/fingerprint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace whetstone;

namespace {

// The registers of a 12-character text, lowest byte first.
void text_registers(const char text[12], uint32_t& a, uint32_t& b, uint32_t& c)
{
    // The copies keep memory order, so on a little-endian host "KVMK" becomes 0x4B4D564B. Exactly
    // 12 bytes are read, with no search for a terminator: a shorter text must be padded by the
    // caller.
    std::memcpy(&a, text, 4);
    std::memcpy(&b, text + 4, 4);
    std::memcpy(&c, text + 8, 4);
}

// Leaves 0x80000000 to 0x80000004 holding `brand`, padded with zeros to 48 bytes.
void set_brand(const std::string& brand)
{
    char bytes[48] = {};
    // A brand of 48 characters fills the registers without a terminating zero, so the code under
    // test has to end the text itself; a longer one is cut here.
    std::memcpy(bytes, brand.data(), brand.size() < 48 ? brand.size() : 48);
    // EAX names the highest extended leaf, which must reach 0x80000004 for the brand to be read.
    // This leaf goes in first because a test below lowers that limit through cpuid_extra[0].
    add_fake_cpuid_leaf(0x80000000u, 0x80000008u, 0, 0, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t regs[4];
        std::memcpy(regs, bytes + 16 * k, 16);
        add_fake_cpuid_leaf(0x80000002u + k, regs[0], regs[1], regs[2], regs[3]);
    }
}

// Leaf 1's hypervisor bit and leaf 0x40000000's signature in EBX, ECX, EDX.
void set_hypervisor(const char signature[12])
{
    // Index 2 is ECX. The bit is OR-ed in so that whatever else leaf 1 holds survives.
    fake.cpuid_leaf[1][2] |= 1u << 31;
    uint32_t ebx, ecx, edx;
    text_registers(signature, ebx, ecx, edx);
    add_fake_cpuid_leaf(0x40000000u, 0x40000010u, ebx, ecx, edx);
}

// Each test starts from an x86-64 processor with a vendor text and nothing else: no brand, no
// hypervisor and an empty root. A test adds its facts to the shared fakes or to root_ and then
// calls describe(), which reads them afresh, so one test can change a fact and describe again.
class Fingerprint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes are global and outlive a test, so they are cleared before anything is set.
        // Table-driven tests also call SetUp() between cases; that does not clear root_, which
        // lasts for the whole test.
        reset_fake_platform();
        reset_fake_threads();
        fake.system.dwProcessorType = PROCESSOR_AMD_X86_64;
        // Leaf 0 spells its vendor in the order EBX, EDX, ECX, hence index 3 before index 2. The
        // hypervisor signature uses EBX, ECX, EDX.
        text_registers("AuthenticAMD", fake.cpuid_leaf[0][1], fake.cpuid_leaf[0][3],
                       fake.cpuid_leaf[0][2]);
    }

    MachineFingerprint describe()
    {
        MachineFingerprint machine;
        describe_machine(machine, root_.c_str());
        return machine;
    }

    FakeMachineRoot root_;
};

// The cases cover blanks trimmed at either end, a brand that uses all 48 bytes, and a hypervisor
// signature that is padded with zeros, ends in a blank or is empty.
TEST_F(Fingerprint, X86BrandStringAndHypervisor)
{
    const struct {
        const char* brand;       // null: no brand leaves
        const char* hypervisor;  // null: bit clear
        const char* expected_brand;
        const char* expected_hypervisor;
    } cases[] = {
        {"AMD EPYC 7B13 64-Core Processor                ", nullptr,
         "AMD EPYC 7B13 64-Core Processor", ""},
        {"      Intel(R) Xeon(R) CPU @ 2.20GHz", "KVMKVMKVM\0\0\0",
         "Intel(R) Xeon(R) CPU @ 2.20GHz", "KVMKVMKVM"},
        {"Exactly forty-eight characters of a brand text!!", "Microsoft Hv",
         "Exactly forty-eight characters of a brand text!!", "Microsoft Hv"},
        {nullptr, "\0\0\0\0\0\0\0\0\0\0\0\0", "", ""},  // bit set, no signature
        {nullptr, "bhyve bhyve ", "", "bhyve bhyve"},
    };
    for (const auto& c : cases) {
        // Without a fresh start, a case with null brand or hypervisor would still see the leaves
        // and the bit of the case before it.
        SetUp();
        if (c.brand) set_brand(c.brand);
        if (c.hypervisor) set_hypervisor(c.hypervisor);
        const MachineFingerprint machine = describe();
        EXPECT_STREQ(machine.cpu_vendor, "AuthenticAMD");
        EXPECT_STREQ(machine.cpu_brand, c.expected_brand);
        // The flag follows the bit alone: with the bit set and an all-zero signature it is true
        // while the vendor stays empty.
        EXPECT_EQ(machine.hypervisor, c.hypervisor != nullptr);
        EXPECT_STREQ(machine.hypervisor_vendor, c.expected_hypervisor);
    }
}

TEST_F(Fingerprint, HypervisorLeafIsReadOnlyUnderTheBit)
{
    // The signature is there but leaf 1's bit stays clear, so neither the flag nor the vendor may
    // come from this leaf.
    add_fake_cpuid_leaf(0x40000000u, 0, 0x4B4D564B, 0x564B4D56, 0x0000004D);  // "KVMKVMKVM"
    const MachineFingerprint machine = describe();
    EXPECT_FALSE(machine.hypervisor);
    EXPECT_STREQ(machine.hypervisor_vendor, "");
}

TEST_F(Fingerprint, NoBrandWhereTheExtendedLeavesStopShort)
{
    set_brand("Some brand");
    // The three brand leaves stay in place and only the limit drops, so an empty brand shows that
    // the limit is checked before they are read.
    fake.cpuid_extra[0].regs[0] = 0x80000001u;  // leaf 0x80000000 lists no brand leaves
    EXPECT_STREQ(describe().cpu_brand, "");
    // A processor that answers leaf 0's data for unknown leaves.
    reset_fake_platform();
    // EAX is 0x0D, far below 0x80000000, so it cannot pass for a limit that includes the brand
    // leaves.
    add_fake_cpuid_leaf(0x80000000u, 0x0000000D, 0x756E6547, 0x6C65746E, 0x49656E69);
    EXPECT_STREQ(describe().cpu_brand, "");
}

// Caches the system does not show come from the extended leaves; those it
// shows are kept. The fake root shows none at first; Windows answers from its
// own calls, which a test cannot fill, and shows what the machine (or Wine's
// reading of the host) has, so what it shows is what is kept there.
TEST_F(Fingerprint, CachesFromCpuidWhereTheSystemShowsNone)
{
    const auto shown_or = [this](int32_t level, CacheKind kind, uint32_t from_cpuid) {
        const uint32_t shown = cache_size_kb(root_.c_str(), level, kind);
        return shown != 0 ? shown : from_cpuid;
    };
    add_fake_cpuid_leaf(0x80000000u, 0x80000021u, 0, 0, 0);
    // The top byte of ECX is the L1 data size in KB, 0x30 = 48, and that of EDX the L1 instruction
    // size, 0x20 = 32.
    add_fake_cpuid_leaf(0x80000005u, 0xFF60FF40, 0xFF60FF40, 0x300C0140, 0x20080140);
    // L2 is the upper half of ECX in KB, 0x0400 = 1024. L3 is EDX from bit 18 up, in units of 512
    // KB: 0x0FE09140 >> 18 = 1016.
    add_fake_cpuid_leaf(0x80000006u, 0x40802040, 0x60804040, 0x04006140, 0x0FE09140);
    MachineFingerprint machine = describe();
    EXPECT_EQ(machine.l1d_kb, shown_or(1, CacheKind::data, 48u));
    EXPECT_EQ(machine.l1i_kb, shown_or(1, CacheKind::instruction, 32u));
    EXPECT_EQ(machine.l2_kb, shown_or(2, CacheKind::unified, 1024u));
    EXPECT_EQ(machine.l3_kb, shown_or(3, CacheKind::unified, 1016u * 512));
#if !defined(_WIN32)
    // The choice is made cache by cache: L2 now comes from the root, 512 instead of 1024, while
    // L1d still comes from CPUID.
    root_.cache(0, 2, "Unified", "512K");
    machine = describe();
    EXPECT_EQ(machine.l2_kb, 512u);
    EXPECT_EQ(machine.l1d_kb, 48u);
#endif
    // Leaves the processor does not list are not read.
    fake.cpuid_extra[0].regs[0] = 0x80000004u;
    // The limit 0x80000004 is one short of the L1 leaf, so L1d falls back to 0 although the leaf
    // itself is still there.
    machine = describe();
    EXPECT_EQ(machine.l1d_kb, shown_or(1, CacheKind::data, 0u));
}

TEST_F(Fingerprint, OldProcessorTypesAreNotAskedWithCpuid)
{
    // This replaces the x86-64 type from SetUp(). The name then comes from the type alone, and the
    // call count proves that the vendor leaf was not touched.
    fake.system.dwProcessorType = PROCESSOR_INTEL_486;
    const MachineFingerprint machine = describe();
    EXPECT_STREQ(machine.cpu_brand, "80486");
    EXPECT_EQ(fake.cpuid_calls, 0);
}

// The top byte of the MIDR is the implementer and bits 4 to 15 the part: 0x413FD0C1 gives 0x41 and
// 0xD0C. An unknown part keeps its vendor and shows its number, an unknown implementer shows both
// numbers and no vendor, and 0 leaves both texts empty.
TEST_F(Fingerprint, Arm64NamesFromTheMidr)
{
    const struct {
        uint32_t midr;
        const char* brand;
        const char* vendor;
    } cases[] = {
        {0x413FD0C1, "ARM Neoverse-N1", "ARM"},
        {0x410FD4F0, "ARM Neoverse-V2", "ARM"},
        {0x410FD034, "ARM Cortex-A53", "ARM"},
        {0x611F0230, "Apple M1 Firestorm", "Apple"},
        {0xC00FAC30, "Ampere AmpereOne", "Ampere"},
        {0x410FD990, "ARM part 0xd99", "ARM"},
        {0x7A0F0010, "Implementer 0x7A part 0x001", ""},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        SetUp();
        // The processor type still says x86-64 from SetUp(), so the architecture has to decide
        // first; otherwise CPUID would be called.
        fake.system.u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
        fake.arm64_main_id = c.midr;
        const MachineFingerprint machine = describe();
        EXPECT_STREQ(machine.cpu_brand, c.brand);
        EXPECT_STREQ(machine.cpu_vendor, c.vendor);
        EXPECT_FALSE(machine.hypervisor);
        EXPECT_EQ(fake.cpuid_calls, 0);
    }
}

// The room includes the terminating zero: "0-1,3-5" needs exactly 8, and ",8" no longer fits. With
// room 3 "10" would fit, but it would misstate the range 10-11, so nothing is written.
TEST(CpuList, RangesAsTheKernelWritesThem)
{
    const struct {
        std::vector<int> cpus;
        size_t room;
        const char* text;
    } cases[] = {
        {{}, 32, ""},
        {{0}, 32, "0"},
        {{0, 1, 2, 3}, 32, "0-3"},
        {{0, 2, 4}, 32, "0,2,4"},
        {{0, 1, 3, 4, 5, 8}, 32, "0-1,3-5,8"},
        {{0, 1, 3, 4, 5, 8}, 8, "0-1,3-5"},  // cut at a whole range
        {{10, 11}, 3, ""},
    };
    for (const auto& c : cases) {
        // The buffer is left unset, so even an empty result passes only if a terminator is
        // written.
        char text[32];
        format_cpu_list(c.cpus.data(), static_cast<int>(c.cpus.size()), text, c.room);
        EXPECT_STREQ(text, c.text);
    }
}

#if !defined(_WIN32)

TEST_F(Fingerprint, TopologyCachesGovernorBoostAndAffinityFromTheRoot)
{
    root_.two_cores_of_two_threads();
    root_.governor(0, "performance");
    root_.governor(1, "powersave");
    // The file says "no turbo", so its 0 is reported as boost 1.
    root_.file("sys/devices/system/cpu/intel_pstate/no_turbo", "0\n");
    root_.file("etc/os-release", "PRETTY_NAME=\"Test OS 1\"\n");
    root_.file("proc/sys/kernel/ostype", "Linux\n");
    root_.file("proc/sys/kernel/osrelease", "6.1.0-test\n");
    // Given in bytes and reported in KB, hence 16 << 30 here and 16 << 20 below.
    fake.memory.ullTotalPhys = 16ull << 30;
    fake_threads.cpu_count = 4;
    // CPU 0 is left out so that its governor, "performance", would expose a lookup that ignores
    // affinity. The gap before 5 tests the range text.
    const int usable[] = {1, 2, 3, 5};
    for (int k = 0; k < 4; ++k) fake_threads.cpus[k] = usable[k];

    const MachineFingerprint machine = describe();
    EXPECT_STREQ(machine.os, "Test OS 1");
    EXPECT_STREQ(machine.kernel, "Linux 6.1.0-test");
    EXPECT_EQ(machine.logical_cpus, 4);
    EXPECT_EQ(machine.physical_cores, 2);
    EXPECT_EQ(machine.threads_per_core, 2);
    EXPECT_EQ(machine.l1d_kb, 48u);
    EXPECT_EQ(machine.l1i_kb, 32u);
    EXPECT_EQ(machine.l2_kb, 2048u);
    EXPECT_EQ(machine.l3_kb, 32768u);
    EXPECT_EQ(machine.memory_kb, 16ull << 20);
    EXPECT_STREQ(machine.governor, "powersave");  // of CPU 1, the first the process may use
    EXPECT_EQ(machine.boost, 1);
    EXPECT_EQ(machine.usable_cpu_count, 4);
    EXPECT_STREQ(machine.affinity, "1-3,5");
    char own_host[128];
    // The host name does not come from the root, so the expected value is asked of the running
    // system.
    host_name(own_host, sizeof own_host);
    EXPECT_STREQ(machine.host_name, own_host);
}

TEST_F(Fingerprint, AnEmptyRootLeavesEveryFactUnknown)
{
    // With no usable CPU the affinity text is empty. SetUp() gives no extended leaves either, so
    // the caches have no second source.
    fake_threads.cpu_count = 0;
    const MachineFingerprint machine = describe();
    EXPECT_STREQ(machine.os, "");
    EXPECT_STREQ(machine.kernel, "");
    EXPECT_EQ(machine.logical_cpus, 0);
    EXPECT_EQ(machine.physical_cores, 0);
    EXPECT_EQ(machine.threads_per_core, 0);
    EXPECT_EQ(machine.l1d_kb + machine.l1i_kb + machine.l2_kb + machine.l3_kb, 0u);
    EXPECT_STREQ(machine.governor, "");
    // Unknown is -1, because 0 already means that boost is off.
    EXPECT_EQ(machine.boost, -1);
    EXPECT_STREQ(machine.affinity, "");
}

TEST_F(Fingerprint, SmtSiblingOfAUsedCpuAndRunnableTasks)
{
    root_.two_cores_of_two_threads();
    root_.file("proc/loadavg", "1.00 1.00 1.00 4/200 321\n");
    int32_t used_cpu = -1, sibling = -1;
    const int32_t first[] = {1};
    // CPU 1 shares its core with CPU 3, which is not in the list; a sibling need not be in use to
    // be reported.
    EXPECT_TRUE(smt_sibling_of_used(first, 1, used_cpu, sibling, root_.c_str()));
    EXPECT_EQ(used_cpu, 1);
    EXPECT_EQ(sibling, 3);
    FakeMachineRoot single;  // one thread per core
    single.file("sys/devices/system/cpu/online", "0-1\n");
    single.siblings(0, "0");
    // Each CPU lists only itself, and a CPU does not count as its own sibling.
    single.siblings(1, "1");
    const int32_t both[] = {0, 1};
    EXPECT_FALSE(smt_sibling_of_used(both, 2, used_cpu, sibling, single.c_str()));
    // The count is the figure before the slash in "4/200". Without the file the answer is -1,
    // which no real count can be.
    EXPECT_EQ(runnable_tasks_now(root_.c_str()), 4);
    EXPECT_EQ(runnable_tasks_now(single.c_str()), -1);
}

#endif

TEST(FingerprintLines, OnePerFact)
{
    MachineFingerprint machine;
    // Zeroing ends every text and makes it empty, which is why the governor, never set here,
    // prints as "none shown".
    std::memset(&machine, 0, sizeof machine);
    std::strcpy(machine.host_name, "bench-1");
    std::strcpy(machine.os, "Debian GNU/Linux 12 (bookworm)");
    std::strcpy(machine.kernel, "Linux 6.1.0-18-amd64");
    std::strcpy(machine.cpu_brand, "AMD EPYC 7B13 64-Core Processor");
    std::strcpy(machine.cpu_vendor, "AuthenticAMD");
    machine.hypervisor = true;
    std::strcpy(machine.hypervisor_vendor, "KVMKVMKVM");
    machine.logical_cpus = 4;
    machine.physical_cores = 2;
    machine.threads_per_core = 2;
    machine.l1d_kb = 32;
    machine.l1i_kb = 32;
    machine.l2_kb = 512;
    machine.l3_kb = 32768;
    machine.memory_kb = 16370000;
    machine.boost = -1;
    machine.usable_cpu_count = 4;
    std::strcpy(machine.affinity, "0-3");
    const std::vector<std::string> expected = {
        "host: bench-1",
        "os: Debian GNU/Linux 12 (bookworm)",
        "kernel: Linux 6.1.0-18-amd64",
        "cpu: AMD EPYC 7B13 64-Core Processor",
        "cpu vendor: AuthenticAMD",
        "cores: 4 logical, 2 physical, 2 threads per core",
        "caches: L1d 32 KB, L1i 32 KB, L2 512 KB, L3 32768 KB",
        "memory: 16370000 KB",
        "governor: none shown",
        "boost: unknown",
        "hypervisor: KVMKVMKVM",
        "affinity: 4 CPUs (0-3)",
    };
    char lines[fingerprint_line_count][fingerprint_line_size];
    // An assertion, because the loop below reads as many lines as are expected.
    ASSERT_EQ(fingerprint_lines(machine, lines, fingerprint_line_count),
              static_cast<int>(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[k], expected[k]);

    // The other words of the facts that have them.
    machine.hypervisor = false;
    machine.boost = 1;
    std::strcpy(machine.governor, "schedutil");
    machine.host_name[0] = '\0';
    ASSERT_EQ(fingerprint_lines(machine, lines, fingerprint_line_count), fingerprint_line_count);
    EXPECT_STREQ(lines[0], "host: unknown");
    EXPECT_STREQ(lines[8], "governor: schedutil");
    EXPECT_STREQ(lines[9], "boost: on");
    EXPECT_STREQ(lines[10], "hypervisor: none");
    machine.boost = 0;
    machine.hypervisor = true;
    machine.hypervisor_vendor[0] = '\0';
    // Room for fewer lines: the first ones.
    EXPECT_EQ(fingerprint_lines(machine, lines, 11), 11);
    EXPECT_STREQ(lines[9], "boost: off");
    EXPECT_STREQ(lines[10], "hypervisor: present, vendor unknown");
}

// The measured clock: 1000 additions per reading of a counter that moves one
// count per reading at `frequency` counts per second.
TEST(MeasuredClock, AdditionsOverThePerformanceCounter)
{
    const struct {
        int64_t frequency;
        uint32_t mhz;
    } cases[] = {
        {1000000, 1000},
        {2400000, 2400},
        {940000, 940},
    };
    for (const auto& c : cases) {
        reset_fake_platform();
        fake.counter_step = 1;
        // A trial lasts frequency / 100 counts. At 1000000 that is 10000 rounds of 1000 additions
        // in 0.01 s, or 1000 MHz, and 10 x 10001 readings in all.
        fake.frequency = c.frequency;
        uint32_t lowest = 0;
        EXPECT_EQ(measure_effective_mhz(&lowest), c.mhz);
        EXPECT_EQ(lowest, c.mhz);  // a steady counter: every trial the same
        // Ten trials of 0.01 s: one starting reading and one per round each.
        EXPECT_EQ(fake.counter_reads, 10 * (1 + c.frequency / 100));
        fake.counter_reads = 0;
        EXPECT_EQ(measure_effective_mhz(), c.mhz);  // the lowest trial is optional
    }
}

TEST(MeasuredClock, ACounterThatNeverMovesGivesZeroAndStops)
{
    reset_fake_platform();
    // Time never reaches 0.01 s, so only the round limit can end the trial. Going on to the other
    // nine would take 1000010 readings.
    fake.counter_step = 0;
    EXPECT_EQ(measure_effective_mhz(), 0u);
    EXPECT_EQ(fake.counter_reads, 1 + 100000);  // the first trial's round limit ends it
}

}  // namespace
