// The system lines' text: each line kind read back into the fields it was
// written from, on every target's form, and the processor line of each form
// that describe_processor writes read back as what the record holds.
#include "fakes/fake_platform.h"
#include "sysinfo/sysinfo.h"
#include "sysinfo/system_lines.h"
#include "test_support.h"

#include <string>

using namespace whetstone;

namespace {

// Returning a std::string copies the text out of the local buffer before it goes, and lets
// EXPECT_EQ compare contents rather than pointers.
std::string formatted(const CpuLine& cpu)
{
    char line[system_line_size];
    format_cpu_line(cpu, line, sizeof line);
    return line;
}

// The identity is the processor line without its leading blank and without the clock. A type line
// has no clock, so it only loses the blank.
std::string identity(const CpuLine& cpu)
{
    char text[system_line_size];
    format_cpu_identity(cpu, text, sizeof text);
    return text;
}

}  // namespace

// Each line goes through the parser into fields, and those fields go back through both writers.
// The text must come out character for character, so padding such as the zeros of 000C06F2 is held
// as well as the values.
TEST(CpuLineText, EachFormReadBackAndWrittenAgain)
{
    const struct {
        const char* line;
        CpuLineForm form;
        const char* vendor;  // or the type
        uint32_t features, model, mhz;
        // The words after the figure give the source. Without words the figure decides: 2100 MHz
        // reads as the time-stamp counter, 0 MHz as no clock at all.
        ClockSource source;
        const char* identity;
    } cases[] = {
        // x86, the clock from the time-stamp counter, named in no words.
        {" CPU GenuineIntel, Features Code 1F8BFBFF, Model Code 000C06F2, 2100 MHz",
         CpuLineForm::identified, "GenuineIntel", 0x1F8BFBFF, 0x000C06F2, 2100,
         ClockSource::time_stamp_counter,
         "CPU GenuineIntel, Features Code 1F8BFBFF, Model Code 000C06F2"},
        // A vendor with blanks of its own (Zhaoxin's "  Shanghai  ").
        {" CPU   Shanghai  , Features Code BFEBFBFF, Model Code 000107B5, 2700 MHz",
         CpuLineForm::identified, "  Shanghai  ", 0xBFEBFBFF, 0x000107B5, 2700,
         ClockSource::time_stamp_counter,
         "CPU   Shanghai  , Features Code BFEBFBFF, Model Code 000107B5"},
        // aarch64, with each source of its clock.
        {" CPU ARM, Features Code 0119FFFF, Model Code 410FD4F1, 2011 MHz (timed additions)",
         CpuLineForm::identified, "ARM", 0x0119FFFF, 0x410FD4F1, 2011, ClockSource::timed_additions,
         "CPU ARM, Features Code 0119FFFF, Model Code 410FD4F1"},
        {" CPU Apple, Features Code 0119FFFF, Model Code 611F0221, 3204 MHz (cpufreq maximum)",
         CpuLineForm::identified, "Apple", 0x0119FFFF, 0x611F0221, 3204,
         ClockSource::cpufreq_maximum, "CPU Apple, Features Code 0119FFFF, Model Code 611F0221"},
        {" CPU Unknown 0x7A, Features Code 00000000, Model Code 7A0F0010, 0 MHz",
         CpuLineForm::identified, "Unknown 0x7A", 0, 0x7A0F0010, 0, ClockSource::none,
         "CPU Unknown 0x7A, Features Code 00000000, Model Code 7A0F0010"},
        // Windows on a processor without CPUID.
        {" CPU Type 80486", CpuLineForm::type, "80486", 0, 0, 0, ClockSource::none,
         "CPU Type 80486"},
        {" CPU Type 80386", CpuLineForm::type, "80386", 0, 0, 0, ClockSource::none,
         "CPU Type 80386"},
    };
    for (const auto& c : cases) {
        const std::optional<CpuLine> cpu = parse_cpu_line(c.line);
        ASSERT_TRUE(cpu) << c.line;
        EXPECT_EQ(cpu->form, c.form) << c.line;
        // A type line carries its text in the type field instead of vendor, so the form has to be
        // known before either is compared.
        EXPECT_STREQ(c.form == CpuLineForm::type ? cpu->type : cpu->vendor, c.vendor) << c.line;
        EXPECT_EQ(cpu->features_code, c.features) << c.line;
        EXPECT_EQ(cpu->model_code, c.model) << c.line;
        EXPECT_EQ(cpu->mhz, c.mhz) << c.line;
        EXPECT_EQ(cpu->clock_source, c.source) << c.line;
        EXPECT_EQ(formatted(*cpu), c.line);
        EXPECT_EQ(identity(*cpu), c.identity) << c.line;
    }
}

// Two refusals are told apart. A line that begins as a processor line still yields a value, of
// form other, while any other line yields none. The near misses each break one detail: a code of
// one digit instead of eight, a G among hex digits, a missing figure, unknown words for the
// source, or a figure beyond 32 bits.
TEST(CpuLineText, LinesOfNoKnownFormAreKeptApartFromProcessorLines)
{
    // Lines that start as a processor line but hold no form known here.
    for (const char* line : {" CPU X, 2096 MHz", " CPU GenuineIntel, Model Code 000906EA, 3000 MHz",
                             " CPU A, Features Code 0, Model Code 1, 2 MHz",
                             " CPU A, Features Code 0000000G, Model Code 00000001, 2 MHz",
                             " CPU A, Features Code 00000000, Model Code 00000001, MHz",
                             " CPU A, Features Code 00000000, Model Code 00000001, 2 MHz (a guess)",
                             " CPU A, Features Code 00000000, Model Code 00000001, 99999999999 MHz",
                             " CPU \x01\xff"}) {
        const std::optional<CpuLine> cpu = parse_cpu_line(line);
        ASSERT_TRUE(cpu) << line;
        EXPECT_EQ(cpu->form, CpuLineForm::other) << line;
    }
    // Not a processor line at all.
    for (const char* line : {"", "CPU GenuineIntel", " Memory 1 KB, Free 1 KB", " Cpu Type 80486"})
        EXPECT_FALSE(parse_cpu_line(line)) << line;
}

TEST(CpuLineText, ClockSourceNamesBothWays)
{
    // The source none has a name too, and it must read back. As the empty string is refused below,
    // that name cannot be empty.
    for (ClockSource source : {ClockSource::none, ClockSource::time_stamp_counter,
                               ClockSource::cpufreq_maximum, ClockSource::timed_additions})
        EXPECT_EQ(clock_source_from_name(clock_source_name(source)), source);
    EXPECT_FALSE(clock_source_from_name("sundial"));
    EXPECT_FALSE(clock_source_from_name(""));
}

TEST(OsLineText, EachPlatformsLineReadBack)
{
    // The written name and the parsed one are separate columns because the leading blank belongs
    // to the caller's name and is dropped on reading; "OS?" shows that a name without one is read
    // too. The build text brings its own comma, so an empty build and rest leave "Version 3.10,"
    // followed by two blanks.
    const struct {
        const char* name;
        int major, minor;
        const char* build;
        const char* rest;
        const char* line;
        const char* parsed_name;
        // The version is compared as text, since 4.10 means minor 10 and a number would turn it
        // into 4.1.
        const char* parsed_version;
    } cases[] = {
        {" Linux", 6, 18, "build 44,", "Debian GNU/Linux 12 (bookworm)",
         " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)", "Linux", "6.18"},
        {" Windows NT", 10, 0, "build 19045,", "", " Windows NT Version 10.0, build 19045, ",
         "Windows NT", "10.0"},
        {" Windows 98", 4, 10, "build 2222,", "A ", " Windows 98 Version 4.10, build 2222, A ",
         "Windows 98", "4.10"},
        {" Windows 3.1", 3, 10, "", "", " Windows 3.1 Version 3.10,  ", "Windows 3.1", "3.10"},
        {"OS?", 0, 0, "", "", "OS? Version 0.0,  ", "OS?", "0.0"},
    };
    for (const auto& c : cases) {
        char line[system_line_size];
        format_os_line(c.name, c.major, c.minor, c.build, c.rest, line, sizeof line);
        EXPECT_STREQ(line, c.line);
        const std::optional<OsLine> os = parse_os_line(line);
        ASSERT_TRUE(os) << line;
        EXPECT_STREQ(os->name, c.parsed_name) << line;
        EXPECT_STREQ(os->version, c.parsed_version) << line;
    }
    // Without the word Version there is nothing to split name from number, and the line is
    // refused.
    EXPECT_FALSE(parse_os_line(" Linux 6.18, build 44"));
}

TEST(MemoryLineText, FiguresReadBackUpTo64Bits)
{
    // The largest total, 2^54 KB, is 2^64 bytes, one more than 64 bits can count, so the figures
    // have to stay in KB throughout. Free is half the total, so swapped fields would show for
    // every total but zero.
    for (const uint64_t total : {uint64_t{0}, uint64_t{24731344}, uint64_t{1} << 54}) {
        char line[system_line_size];
        format_memory_line(total, total / 2, line, sizeof line);
        const std::optional<MemoryLine> memory = parse_memory_line(line);
        ASSERT_TRUE(memory) << line;
        EXPECT_EQ(memory->total_kb, total) << line;
        EXPECT_EQ(memory->free_kb, total / 2) << line;
    }
    char line[system_line_size];
    format_memory_line(24731344, 22587576, line, sizeof line);
    EXPECT_STREQ(line, " Memory 24731344 KB, Free 22587576 KB");
    // Both figures are required, and so is the leading blank.
    EXPECT_FALSE(parse_memory_line(" Memory 24731344 KB"));
    EXPECT_FALSE(parse_memory_line("Memory 1 KB, Free 1 KB"));
}

namespace {

// Here the line comes from describe_processor working on the fake platform, so a test sets up the
// fake first and then calls the check.
class WrittenCpuLine : public ::testing::Test {
protected:
    // The fake is shared between tests, so settings left by an earlier one must be cleared before
    // each.
    void SetUp() override { reset_fake_platform(); }

    // The line describe_processor wrote, read back, against the record.
    void expect_read_back_as_recorded(CpuLineForm form)
    {
        describe_processor(system);
        const std::optional<CpuLine> cpu = parse_cpu_line(system.cpu_line);
        ASSERT_TRUE(cpu) << system.cpu_line;
        ASSERT_EQ(cpu->form, form) << system.cpu_line;
        // A type line holds no vendor, codes or clock to compare; the caller checks the type.
        if (form == CpuLineForm::type) return;
        EXPECT_STREQ(cpu->vendor, system.cpu_vendor);
        EXPECT_EQ(cpu->features_code, system.features_code);
        EXPECT_EQ(cpu->model_code, system.model_code);
        EXPECT_EQ(cpu->mhz, system.cpu_mhz);
        EXPECT_EQ(cpu->clock_source, system.clock_source) << system.cpu_line;
    }

    SystemDescription system = {};
};

}  // namespace

TEST_F(WrittenCpuLine, X86)
{
    fake.system.dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    // CPUID leaf 0 returns the vendor in EBX, EDX, ECX order, and the second index counts EAX,
    // EBX, ECX, EDX from 0. Hence 1, 3, 2 for "Genu", "ineI", "ntel".
    std::memcpy(&fake.cpuid_leaf[0][1], "Genu", 4);
    std::memcpy(&fake.cpuid_leaf[0][3], "ineI", 4);
    std::memcpy(&fake.cpuid_leaf[0][2], "ntel", 4);
    // Leaf 1 gives the model code in EAX and the features code in EDX.
    fake.cpuid_leaf[1][0] = 0x000C06F2;
    fake.cpuid_leaf[1][3] = 0x1F8BFBFF;
    fake.counter_step = 10000;
    fake.tsc_step = 21000000;
    expect_read_back_as_recorded(CpuLineForm::identified);
    EXPECT_EQ(system.clock_source, ClockSource::time_stamp_counter);
}

TEST_F(WrittenCpuLine, Aarch64WithEachClockSource)
{
    fake.system.u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    fake.arm64_capabilities = 0x0119FFFF;
    fake.arm64_main_id = 0x410FD4F1;
    fake.arm64_max_khz = 2600000;
    expect_read_back_as_recorded(CpuLineForm::identified);
    EXPECT_EQ(system.clock_source, ClockSource::cpufreq_maximum);
    // The steps build on each other: the maximum stays zero from here on, so clearing the
    // frequency as well later leaves no source at all.
    fake.arm64_max_khz = 0;
    fake.arm64_frequency = 100000000;
    fake.arm64_timer_step = 1000;
    expect_read_back_as_recorded(CpuLineForm::identified);
    EXPECT_EQ(system.clock_source, ClockSource::timed_additions);
    fake.arm64_frequency = 0;
    expect_read_back_as_recorded(CpuLineForm::identified);
    EXPECT_EQ(system.clock_source, ClockSource::none);
}

TEST_F(WrittenCpuLine, WindowsProcessorTypes)
{
    // The braces give both constants the type DWORD, which the list needs.
    for (DWORD type : {DWORD{PROCESSOR_INTEL_386}, DWORD{PROCESSOR_INTEL_486}}) {
        fake.system.dwProcessorType = type;
        expect_read_back_as_recorded(CpuLineForm::type);
        EXPECT_STREQ(parse_cpu_line(system.cpu_line)->type,
                     type == PROCESSOR_INTEL_386 ? "80386" : "80486");
    }
}
