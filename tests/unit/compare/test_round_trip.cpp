// Reports written by the program's own driver, with the loops and the
// platform faked, read back with the same figures, self-check and system
// lines.
#include "compare_support.h"

#include "cli/options.h"
#include "session/run.h"
#include "session/run_conditions.h"
#include "fakes/fake_machine_root.h"
#include "driver/driver.h"
#include "driver/figure_text.h"
#include "fakes/fake_loops.h"
#include "fakes/fake_platform.h"
#include "fakes/loop_table.h"
#include "loops/loops.h"
#include "sysinfo/sysinfo.h"
#include "test_support.h"

#include <cstdlib>

using namespace whetstone;

namespace {

// Holds copies of what one run left in the state. The next new_process() replaces that state, so
// anything to be compared with the files later has to be taken out first.
struct Written {
    RunFigures figures;
    std::string os_line, cpu_line, memory_line;
};

class RoundTrip : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        reset_fake_platform();
        fake.system.dwProcessorType = 586;
        // CPUID leaf 0 gives the vendor name in the register order EBX, EDX, ECX, while the array
        // is in the order EAX, EBX, ECX, EDX. So "Genu" goes to index 1, "ineI" to index 3 and
        // "ntel" to index 2.
        const char vendor[] = "GenuineIntel";
        std::memcpy(&fake.cpuid_leaf[0][1], vendor, 4);
        std::memcpy(&fake.cpuid_leaf[0][3], vendor + 4, 4);
        std::memcpy(&fake.cpuid_leaf[0][2], vendor + 8, 4);
        // The processor signature comes back in the machine label as eight hexadecimal digits,
        // 000906EA.
        fake.cpuid_leaf[1][0] = 0x000906EA;
        fake.cpuid_leaf[1][3] = 0xBFEBFBFF;
        fake.counter_step = 10000;
        // 31,920,000 cycles are 10 ms at 3192 MHz, the clock speed the machine label is expected
        // to show.
        fake.tsc_step = 31920000;
        fake.version.dwMajorVersion = 10;
        fake.version.dwBuildNumber = 19045;
        // 16 GiB in total with 8 GiB of it available.
        fake.memory.ullTotalPhys = 17179869184ull;
        fake.memory.ullAvailPhys = 8589934592ull;

        // Speeds in every format of the summary: no decimals, one, two, three,
        // and the boundaries 100 and 10 exactly. Results: the expected
        // answers for some tests, other values for 2 and 6.
        LoopResults = LoopTable()
                          .summary_speeds(1644.994, 100.0, 10.0, 97.565, 5.5, 0.25, 5266.755, 1.0)
                          .expected_results()
                          .result(2, -1.5)
                          .result(6, 0.5)
                          .table();
    }

    // Prepares the fakes and an empty state for one more start of the program. Entry k of the
    // times is what the k-th call of the loops reports, calibration calls included. The result
    // table from SetUp() is not assigned again here, so the runs of a test share it.
    void new_process(std::vector<double> seconds)
    {
        reset_fake_loops();
        for (size_t k = 0; k < seconds.size(); ++k) fake_loops.seconds[k] = seconds[k];
        state = RunState{};
    }

    // Call it after a run and before the next new_process(). After a repeated run it gives the
    // last repetition.
    Written written() const
    {
        const SystemDescription& system = state.system;
        return Written{state.run_figures, system.os_line, system.cpu_line, system.memory_line};
    }

    RunState state;
};

void expect_same(const StoredReport& report, const Written& written, const char* name)
{
    for (int k = 0; k < summary_figure_count; ++k) {
        // The text report holds rounded figures, so the expected number is parsed from the
        // formatted text. The unrounded figure would not compare equal.
        char text[figure_text_size];
        format_figure(written.figures.summary[k], text);
        EXPECT_EQ(report.figure_texts[k], text) << name << " figure " << k;
        EXPECT_EQ(report.figures[k], std::strtod(text, nullptr)) << name << " figure " << k;
    }
    std::vector<std::string> lines;
    std::vector<int> tests;
    for (int i = 0; i < written.figures.self_check_line_count; ++i)
        lines.push_back(written.figures.self_check_lines[i]);
    // Tests are numbered from 1, so entry 0 is not looked at, and the expected list comes out in
    // ascending order.
    for (int n = 1; n <= 8; ++n)
        if (written.figures.non_standard[n]) tests.push_back(n);
    EXPECT_EQ(report.self_check_lines, lines) << name;
    EXPECT_EQ(report.differing_tests, tests) << name;
    EXPECT_EQ(report.self_check, tests.empty() ? SelfCheck::passed : SelfCheck::differed) << name;
    EXPECT_TRUE(report.has_system_lines) << name;
    EXPECT_EQ(report.os_line, written.os_line) << name;
    EXPECT_EQ(report.cpu_line, written.cpu_line) << name;
    EXPECT_EQ(report.memory_line, written.memory_line) << name;
    // The run's date has the ctime layout with its final line feed, which the date read back does
    // not have.
    EXPECT_EQ(report.date_text + "\n", written.figures.run_date) << name;
}

TEST_F(RoundTrip, ReportsOfAStandardRunAndOfAShortTargetReadBackTheSame)
{
    testing::internal::CaptureStdout();
    // One calibration attempt of 0.25 s, which is above the 0.2 s that ends calibration, then the
    // measured run of 10 s.
    new_process({0.25, 10.0});
    ASSERT_EQ(run_benchmark(state), 0);
    const Written standard = written();

    // One calibration time serves both repetitions, which take 2.5 s and 1.9 s. At a target of 2
    // s, 90 % is 1.8 s.
    new_process({0.25, 2.5, 1.9});  // each run 90 % of its target or more
    Options options;
    options.seconds = 2;
    options.repeat = 2;
    options.json_file = "run.json";
    FakeMachineRoot quiet;  // the verdict reads a quiet machine, not this one's load
    quiet.quiet_two_cpus();
    set_conditions_root(quiet.c_str());
    const int status = run_with_options(options, state);
    // Put back before the assertion, which would leave the test on failure while the root still
    // pointed into the local object.
    set_conditions_root(machine_root);
    ASSERT_EQ(status, exit_wrong_result);  // tests 2 and 6 differ
    const Written second_short = written();
    testing::internal::GetCapturedStdout();

    // The file holds three reports: the standard run first, then the two repetitions. The state
    // kept only the last repetition, so that one is checked against report 2.
    const ReadBack back = read_back_file("Whets.txt");
    EXPECT_EQ(back.failure, "");
    EXPECT_EQ(back.warnings.size(), 0u) << back.warning_text();
    ASSERT_EQ(back.reports.size(), 3u);
    expect_same(back.reports[0], standard, "standard");
    expect_same(back.reports[2], second_short, "second short run");
    // Guards the comparisons above: with equal ratings, a reader that mixed up the reports could
    // go unnoticed.
    EXPECT_NE(standard.figures.summary[mwips_figure], second_short.figures.summary[mwips_figure]);
    EXPECT_EQ(self_check_text(back.reports[0]), "tests 2,6");
    EXPECT_EQ(machine_label(back.reports[0]), "Intel 000906EA 3192 MHz, Windows NT 10.0");
    EXPECT_TRUE(back.reports[0].notes.empty());
    for (int r : {1, 2}) {
        EXPECT_EQ(back.reports[r].notes,
                  (std::vector<std::string>{" Non-standard target time: 2 seconds per run, not 10",
                                            " Verdict: estimate: target time 2 s, under 10 s; "
                                            "self-check failed"}));
    }

    // The JSON document of the same two runs: the same figures unrounded,
    // the same texts when formatted, the same self-check and system lines.
    const ReadBack json = read_back_file("run.json");
    EXPECT_EQ(json.failure, "");
    EXPECT_EQ(json.warnings.size(), 0u) << json.warning_text();
    ASSERT_EQ(json.reports.size(), 2u);
    // Exact equality, so the JSON numbers need enough digits to give back the same doubles.
    for (int k = 0; k < summary_figure_count; ++k)
        EXPECT_EQ(json.reports[1].figures[k], second_short.figures.summary[k]) << k;
    for (int r : {0, 1}) {
        const StoredReport& from_json = json.reports[r];
        // The JSON file has no report of the standard run, so its report r belongs to text report
        // r + 1.
        const StoredReport& from_text = back.reports[r + 1];
        for (int k = 0; k < summary_figure_count; ++k)
            EXPECT_EQ(from_json.figure_texts[k], from_text.figure_texts[k]) << r << " " << k;
        EXPECT_EQ(from_json.self_check_lines, from_text.self_check_lines) << r;
        EXPECT_EQ(from_json.differing_tests, from_text.differing_tests) << r;
        EXPECT_EQ(from_json.os_line, from_text.os_line) << r;
        EXPECT_EQ(from_json.cpu_line, from_text.cpu_line) << r;
        EXPECT_EQ(from_json.memory_line, from_text.memory_line) << r;
        EXPECT_EQ(display_date(from_json.date_text), display_date(from_text.date_text)) << r;
        EXPECT_EQ(notes_text(from_json), notes_text(from_text)) << r;
        EXPECT_EQ(from_json.run_index, r + 1);
    }
}

}  // namespace
