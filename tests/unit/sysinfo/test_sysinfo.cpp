// The operating-system, processor and memory lines, from faked OS records,
// CPUID registers, time-stamp counter and performance counter.
#include "fakes/fake_platform.h"
#include "sysinfo/sysinfo.h"
#include "test_support.h"

using namespace whetstone;

namespace {

// Starts from a 486, which is named without CPUID or timing; a test that needs either through
// describe_processor sets another type after SetUp().
class SystemLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_fake_platform();
        fake.system.dwProcessorType = 486;
    }

    void set_version(DWORD platform, DWORD major, DWORD minor, DWORD build,
                     const char* service_pack)
    {
        fake.version.dwPlatformId = platform;
        fake.version.dwMajorVersion = major;
        fake.version.dwMinorVersion = minor;
        fake.version.dwBuildNumber = build;
        // The text is cut to the field's size and always terminated, whatever length a test
        // passes.
        std::snprintf(fake.version.szCSDVersion, sizeof fake.version.szCSDVersion, "%s",
                      service_pack);
    }

    // Registers of CPUID leaf 0 that spell `vendor`, lowest byte first, in EBX, EDX, ECX.
    void set_vendor(const char vendor[12])
    {
        std::memcpy(&fake.cpuid_leaf[0][1], vendor, 4);
        std::memcpy(&fake.cpuid_leaf[0][3], vendor + 4, 4);
        std::memcpy(&fake.cpuid_leaf[0][2], vendor + 8, 4);
    }

    // The same record serves all cases of a loop, so each call has to replace the line of the case
    // before.
    SystemDescription system = {};
};

TEST_F(SystemLines, OperatingSystemByPlatform)
{
    // On platform 1 just the low 16 bits are the build: 0x040003B6 gives 0x03B6 = 950. There a
    // minor version of 0 names Windows 95, and 10 and 90 name Windows 98. Platforms 0 and 3 print
    // no build, and platform 3 has no known name. The service pack is copied with its own spaces,
    // and an empty one leaves the comma and space before it.
    const struct {
        DWORD platform, major, minor, build;
        const char* service_pack;
        const char* line;
    } cases[] = {
        {2, 5, 1, 2600, "Service Pack 3", " Windows NT Version 5.1, build 2600, Service Pack 3"},
        {2, 10, 0, 19045, "", " Windows NT Version 10.0, build 19045, "},
        {1, 4, 0, 0x040003B6, "", " Windows 95 Version 4.0, build 950, "},
        {1, 4, 10, 0x04000A00, " A ", " Windows 98 Version 4.10, build 2560,  A "},
        {1, 4, 90, 0xFFFFFFFF, "", " Windows 98 Version 4.90, build 65535, "},
        {0, 3, 10, 77, "Win32s", " Windows 3.1 Version 3.10,  Win32s"},  // empty build: two spaces
        {3, 4, 0, 77, "CE", "OS? Version 4.0,  CE"},
        {VER_PLATFORM_LINUX, 6, 18, 44, "Debian GNU/Linux 12 (bookworm)",
         " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)"},
    };
    for (const auto& c : cases) {
        set_version(c.platform, c.major, c.minor, c.build, c.service_pack);
        describe_system(system);
        EXPECT_STREQ(system.os_line, c.line);
    }
}

TEST_F(SystemLines, FailedVersionCallNamesNoSystem)
{
    set_version(2, 5, 1, 2600, "Service Pack 3");
    // The call reports failure although a valid version was set, so neither the 5.1 nor the
    // service pack may appear.
    fake.version_result = 0;
    describe_system(system);
    EXPECT_STREQ(system.os_line, "OS? Version 0.0,  ");
}

TEST_F(SystemLines, LongestServicePackTextFits)
{
    // 127 characters and the terminator fill the 128 of szCSDVersion.
    std::string text(127, 'x');
    // The largest 32-bit values print as -1, since the numbers are formatted as signed. The build
    // is not masked to 16 bits on this platform, unlike on platform 1.
    set_version(2, 4294967295u, 4294967295u, 4294967295u, text.c_str());
    describe_system(system);
    EXPECT_EQ(std::string(system.os_line), " Windows NT Version -1.-1, build -1, " + text);
}

TEST_F(SystemLines, MemoryInKilobytesRoundedDown)
{
    // Bytes are divided by 1024 and the rest is dropped: 50000000 / 1024 = 48828.125 gives 48828,
    // and 1023 bytes give 0. The last row needs 64-bit arithmetic, and its extra 1023 bytes must
    // not add a kilobyte.
    const struct {
        uint64_t total, available;
        const char* line;
    } cases[] = {
        {134217728, 50000000, " Memory 131072 KB, Free 48828 KB"},
        {1023, 0, " Memory 0 KB, Free 0 KB"},
        {68719476736ull, 25769803776ull + 1023,
         " Memory 67108864 KB, Free 25165824 KB"},  // past 4 GB
    };
    for (const auto& c : cases) {
        fake.memory.ullTotalPhys = c.total;
        fake.memory.ullAvailPhys = c.available;
        describe_system(system);
        EXPECT_STREQ(system.memory_line, c.line);
    }
}

// Where GlobalMemoryStatusEx cannot be had, or fails, the old call answers
// with its own record; the new one is never called where it was not found.
TEST_F(SystemLines, MemoryFromTheOldCallWhereTheNewOneIsMissingOrFails)
{
    // The two records hold different sizes, 8 GiB in the new and 128 MiB in the old, so the line
    // itself tells which call answered. In the last row both calls are made, because the new one
    // is found and then fails.
    const struct {
        bool kernel32_missing, memory_ex_missing;
        BOOL memory_ex_result;
        int memory_ex_calls, memory_old_calls;
        const char* line;
    } cases[] = {
        {false, false, 1, 1, 0, " Memory 8388608 KB, Free 6291456 KB"},
        {false, true, 1, 0, 1, " Memory 131072 KB, Free 48828 KB"},
        {true, false, 1, 0, 1, " Memory 131072 KB, Free 48828 KB"},
        {false, false, 0, 1, 1, " Memory 131072 KB, Free 48828 KB"},
    };
    for (const auto& c : cases) {
        // The reset clears the call counts for this row; it also undoes the processor type from
        // SetUp(), which is therefore set again.
        reset_fake_platform();
        fake.system.dwProcessorType = 486;
        fake.kernel32_missing = c.kernel32_missing;
        fake.memory_ex_missing = c.memory_ex_missing;
        fake.memory_ex_result = c.memory_ex_result;
        fake.memory.ullTotalPhys = 8589934592ull;
        fake.memory.ullAvailPhys = 6442450944ull;
        fake.memory_old.dwTotalPhys = 134217728;
        fake.memory_old.dwAvailPhys = 50000000;
        describe_system(system);
        EXPECT_STREQ(system.memory_line, c.line);
        EXPECT_EQ(fake.memory_ex_calls, c.memory_ex_calls);
        EXPECT_EQ(fake.memory_old_calls, c.memory_old_calls);
        if (c.memory_ex_calls) {
            // GlobalMemoryStatusEx fails unless dwLength holds the record's size before the call.
            // The fake keeps the length it was given, which means something only when the call was
            // made.
            EXPECT_EQ(fake.memory_ex_length, sizeof(MEMORYSTATUSEX));
        }
        if (c.memory_old_calls) {
            EXPECT_EQ(fake.memory_old_length, sizeof(MEMORYSTATUS));
        }
    }
}

TEST_F(SystemLines, OldProcessorTypesAreNamedWithoutCpuidOrTiming)
{
    for (DWORD type : {386u, 486u}) {
        reset_fake_platform();
        fake.system.dwProcessorType = type;
        describe_processor(system);
        EXPECT_EQ(std::string(system.cpu_line), " CPU Type 80" + std::to_string(type));
        // These processors may lack both CPUID and the time-stamp counter, so neither may be
        // touched, and without a clock to measure the performance counter is not needed.
        EXPECT_EQ(fake.cpuid_calls, 0);
        EXPECT_EQ(fake.tsc_reads, 0);
        EXPECT_EQ(fake.counter_reads, 0);
    }
}

TEST_F(SystemLines, VendorCodesAndClock)
{
    fake.system.dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    set_vendor("GenuineIntel");
    // Printed as eight hex digits: 1670 is 0x686.
    fake.cpuid_leaf[1][0] = 1670;        // EAX: model code
    fake.cpuid_leaf[1][3] = 0xBFEBFBFF;  // EDX: features code
    fake.cpuid_leaf[1][1] = 0x11111111;  // EBX and ECX are not used
    fake.cpuid_leaf[1][2] = 0x22222222;
    fake.counter_step = 10000;  // every trial lasts 0.01 s at 1 MHz
    // 7980000 ticks in 0.01 s are 798 million a second. The time-stamp counter moves by this much
    // per reading, and a trial ends at its first closing reading.
    fake.tsc_step = 7980000;
    describe_processor(system);
    EXPECT_STREQ(system.cpu_vendor, "GenuineIntel");
    EXPECT_STREQ(system.cpu_line,
                 " CPU GenuineIntel, Features Code BFEBFBFF, Model Code 00000686, 798 MHz");
}

// Ten trials, each reading the time-stamp counter at its start and its end.
void script_trial_ticks(const uint32_t ticks[10], uint32_t first_reading)
{
    // Unsigned 32-bit, so the readings wrap past 4294967295 as the low half of the real counter
    // does.
    uint32_t reading = first_reading;
    for (int trial = 0; trial < 10; ++trial) {
        fake.tsc_readings[2 * trial] = reading;
        fake.tsc_readings[2 * trial + 1] = reading + ticks[trial];
        // The extra 12345 ticks pass between two trials and belong to neither, so the estimate
        // must subtract within a pair.
        reading += ticks[trial] + 12345;
    }
    // Ten pairs. This is enough only while the counter step makes a trial end at its first closing
    // reading.
    fake.tsc_readings_count = 20;
}

TEST_F(SystemLines, ClockEstimateKeepsTheLargestTrialRoundedHalfUp)
{
    // MHz is ticks / 10000, and the largest trial wins wherever it stands: 7980000 gives 798 from
    // second place. 7975000 is 797.5 and rounds up; 7974900 is 797.49 and rounds down. In the last
    // row the first trial runs from 4294967040 to 256 after the wrap; subtracted in 32 bits that
    // is 512, while a wider subtraction would go wrong.
    const struct {
        uint32_t ticks[10];
        uint32_t first_reading;
        uint32_t mhz;
    } cases[] = {
        {{7970000, 7980000, 7960000, 100, 7000000, 7000000, 7000000, 7000000, 7000000, 7000000},
         5,
         798},
        {{7975000, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 798},              // 797.5
        {{7974900, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 797},              // 797.49
        {{512, 7980000, 0, 0, 0, 0, 0, 0, 0, 0}, 4294967040u, 798},  // low 32 bits wrap
    };
    for (const auto& c : cases) {
        reset_fake_platform();
        fake.counter_step = 10000;
        script_trial_ticks(c.ticks, c.first_reading);
        estimate_cpu_mhz(system);
        EXPECT_EQ(system.cpu_mhz, c.mhz);
        // One opening and one closing reading in each of ten trials, which uses up the script
        // exactly.
        EXPECT_EQ(fake.tsc_reads, 20);
    }
}

TEST_F(SystemLines, ATrialReadsUntilAHundredthOfASecondHasPassed)
{
    // At 1 MHz, 2500 counts are 0.0025 s, so the fourth closing reading is the first to reach 0.01
    // s.
    fake.counter_step = 2500;  // four closing readings per trial
    fake.tsc_step = 1000000;
    estimate_cpu_mhz(system);
    // One opening and four closing readings per trial.
    EXPECT_EQ(fake.tsc_reads, 10 * 5);
    EXPECT_EQ(system.cpu_mhz, 400u);  // 4 000 000 ticks in 0.01 s
}

TEST_F(SystemLines, ATimerThatNeverAdvancesDoesNotHang)
{
    fake.counter_step = 0;
    fake.tsc_step = 1000;
    estimate_cpu_mhz(system);
    // With no time passed there is no rate, so the answer is 0 and not a division by zero.
    EXPECT_EQ(system.cpu_mhz, 0u);
    // One opening reading and then the round limit; the first trial that hits the limit ends the
    // whole estimate, so the wait is not repeated ten times.
    EXPECT_EQ(fake.tsc_reads, 1 + clock_trial_round_limit);
}

TEST_F(SystemLines, ATimerWithNoFrequencyDoesNotHangEither)
{
    fake.counter_step = 0;
    // Comparisons with a NaN are false, so a test for enough elapsed time never succeeds and the
    // round limit has to end the trial.
    fake.frequency = 0;  // 0 / 0: not a number, never 0.01 or more
    fake.tsc_step = 1000;
    estimate_cpu_mhz(system);
    EXPECT_EQ(system.cpu_mhz, 0u);
}

// The 64-bit ARM line: the implementer's name from MIDR_EL1, HWCAP as the
// features code, MIDR as the model code, and a clock labelled with its source.
class Arm64Line : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_fake_platform();
        // The architecture field selects the ARM line. The tests supply the MIDR and the clock
        // sources themselves, since the reset leaves them unset.
        fake.system.u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
        fake.arm64_capabilities = 0x0119FFFF;
    }

    SystemDescription system = {};
};

TEST_F(Arm64Line, ImplementerCodesAndTheCpufreqMaximum)
{
    // The name comes from the MIDR's top byte: 0x41, 0x61 and 0xC0 are known, 0x7A is printed in
    // hex, and a MIDR of 0 gives plain "Unknown". Kilohertz are rounded to the nearest megahertz:
    // 2999500 gives 3000 and 1499 gives 1.
    const struct {
        uint32_t midr;
        uint32_t max_khz;
        const char* line;
    } cases[] = {
        {0x410FD083, 2600000,
         " CPU ARM, Features Code 0119FFFF, Model Code 410FD083, 2600 MHz (cpufreq maximum)"},
        {0x611F0221, 3204000,
         " CPU Apple, Features Code 0119FFFF, Model Code 611F0221, 3204 MHz (cpufreq maximum)"},
        {0xC00FAC30, 2999500,
         " CPU Ampere, Features Code 0119FFFF, Model Code C00FAC30, 3000 MHz (cpufreq maximum)"},
        {0x7A0F0010, 1499,
         " CPU Unknown 0x7A, Features Code 0119FFFF, Model Code 7A0F0010, 1 MHz (cpufreq maximum)"},
        {0, 1000000,
         " CPU Unknown, Features Code 0119FFFF, Model Code 00000000, 1000 MHz (cpufreq maximum)"},
    };
    for (const auto& c : cases) {
        fake.arm64_main_id = c.midr;
        fake.arm64_max_khz = c.max_khz;
        describe_processor(system);
        EXPECT_STREQ(system.cpu_line, c.line);
    }
    // The x86 instructions and the generic timer are not used.
    EXPECT_EQ(fake.cpuid_calls, 0);
    EXPECT_EQ(fake.tsc_reads, 0);
    EXPECT_EQ(fake.arm64_timer_reads, 0);
}

TEST_F(Arm64Line, ClockFromAdditionsTimedWithTheGenericTimer)
{
    fake.arm64_main_id = 0x410FD0C1;
    fake.arm64_frequency = 100000000;
    // 1000 ticks at 100 MHz are 10 microseconds, and 1000 additions in that time make 100 million
    // a second, so 100 MHz.
    fake.arm64_timer_step = 1000;  // each round of 1000 additions takes 10 microseconds
    describe_processor(system);
    EXPECT_STREQ(
        system.cpu_line,
        " CPU ARM, Features Code 0119FFFF, Model Code 410FD0C1, 100 MHz (timed additions)");
    // A trial of 0.01 s holds 1000 rounds of 10 microseconds, plus one opening reading.
    EXPECT_EQ(fake.arm64_timer_reads, 10 * (1 + 1000));
}

TEST_F(Arm64Line, NothingKnownGivesZeroMegahertzAndNoLabel)
{
    fake.arm64_capabilities = 0;
    describe_processor(system);
    // With no clock source the label in brackets is left out, as there is nothing for it to name.
    EXPECT_STREQ(system.cpu_line,
                 " CPU Unknown, Features Code 00000000, Model Code 00000000, 0 MHz");
    // Without a frequency the timer's ticks cannot be turned into seconds, so it is not read at
    // all.
    EXPECT_EQ(fake.arm64_timer_reads, 0);
}

TEST_F(Arm64Line, AGenericTimerThatNeverAdvancesDoesNotHang)
{
    // A nonzero frequency makes the timer look usable, so the trial does start and has to give up
    // by itself; the failed timing then leaves no label either.
    fake.arm64_frequency = 1000000;
    fake.arm64_timer_step = 0;
    describe_processor(system);
    EXPECT_EQ(system.cpu_mhz, 0u);
    EXPECT_STREQ(system.cpu_line,
                 " CPU Unknown, Features Code 0119FFFF, Model Code 00000000, 0 MHz");
}

TEST_F(Arm64Line, X86ProcessorsKeepTheirLine)
{
    fake.system.u.s.wProcessorArchitecture = 9;  // x86-64
    fake.system.dwProcessorType = PROCESSOR_AMD_X86_64;
    // ARM values are set on purpose, to show that the architecture keeps them out of an x86 line.
    fake.arm64_main_id = 0x410FD083;
    fake.arm64_max_khz = 2600000;
    describe_processor(system);
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(std::string(system.cpu_line).rfind(" CPU ", 0), 0u);
    EXPECT_EQ(std::string(system.cpu_line).find("cpufreq"), std::string::npos) << system.cpu_line;
    // Two calls, for leaf 0 with the vendor and leaf 1 with the features and model codes.
    EXPECT_EQ(fake.cpuid_calls, 2);
}

}  // namespace
