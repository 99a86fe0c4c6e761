// Runs with options, the loops replaced by a stand-in that takes scripted
// times and the platform faked: one calibration and the reported runs, the
// reports, the JSON document, and outputs that cannot be written.
#include "cli/options.h"
#include "session/run.h"
#include "session/run_conditions.h"
#include "driver/driver.h"
#include "fakes/fake_loops.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_machine_root.h"
#include "fakes/fresh_run.h"
#include "loops/loops.h"
#include "json_checks.h"
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <regex>
#include <vector>

using namespace whetstone;

namespace {

// Fixture for the tests below: SetUp makes a scratch directory, resets the fakes and points the
// condition readings at a fake quiet machine. A test then scripts its times with reset(), calls
// run(), and checks console, err and the files left in the current directory. Text reports are
// appended, so a test that runs twice and wants to read only the second report must remove
// Whets.txt itself; reset() does not touch files.
class OptionsRun : public ScratchDirectory {
protected:
    // The scratch directory comes first, so that the files a test names by relative path land
    // there and not where the test program was started.
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        reset();
        // The verdict reads a quiet machine of its own, never this one's load.
        machine_.quiet_two_cpus();
        set_conditions_root(machine_.c_str());
    }

    // The root is put back while machine_ still exists, so that it does not go on naming a fake
    // machine that is destroyed with the fixture.
    void TearDown() override
    {
        set_conditions_root(machine_root);
        ScratchDirectory::TearDown();
    }

    // A fresh process, with a calibration of one attempt of 0.25 seconds
    // followed by reported runs of the given totals.
    void reset(const std::vector<double>& reported = {10.0})
    {
        // Comes first, so that the figures below are set on top of the reset state. Several tests
        // call reset() between two runs, to start the second one with fresh counts and times.
        reset_run_state();
        // These figures come back in the expected outputs: 3 as logical_cpus, 6.2 and 9200 in the
        // version line, and the memory in KB, where 8 << 30 bytes are 8388608 KB and 3 << 30 bytes
        // are 3145728 KB.
        fake.system.dwNumberOfProcessors = 3;
        fake.version.dwMajorVersion = 6;
        fake.version.dwMinorVersion = 2;
        fake.version.dwBuildNumber = 9200;
        fake.memory.ullTotalPhys = 8ull << 30;
        fake.memory.ullAvailPhys = 3ull << 30;
        fake_loops.record = true;
        fake_loops.seconds[0] = 0.25;
        // Times are indexed by call: 0 is the calibration attempt, so reported run k, counted from
        // 0, takes entry k + 1. At the standard 10 s target, 0.25 s for one pass gives 40 passes,
        // and a run's MWIPS is then 400 over its seconds: 40 for 10 s, 50 for 8 s.
        for (size_t k = 0; k < reported.size(); ++k) fake_loops.seconds[k + 1] = reported[k];
    }

    // Runs with a RunState of its own, so nothing carries over in it from an earlier call. Both
    // streams are captured and replace the text of the previous run, so a test must check console
    // and err before it calls this again.
    int run(const Options& options)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        RunState state;
        const int status = run_with_options(options, state);
        err = testing::internal::GetCapturedStderr();
        console = testing::internal::GetCapturedStdout();
        return status;
    }

    std::string console, err;
    FakeMachineRoot machine_;
};

// The date and time in a console or report, so two runs can be compared.
std::string without_dates(const std::string& text)
{
    // The day of the month may be padded with a space, as in "Jan  5", hence the class [ 1-3]
    // before its last digit. Static, so the pattern is compiled once.
    static const std::regex date(
        R"((Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:\d\d \d{4})");
    return std::regex_replace(text, date, "<date>");
}

// Counts matches at every position, overlapping ones too, since each search resumes one character
// after the last match: "aa" occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

TEST_F(OptionsRun, NoOptionsGivenTheSameConsoleAndReportAsTheStandardRun)
{
    RunState state;
    testing::internal::CaptureStdout();
    ASSERT_EQ(run_benchmark(state), 0);
    const std::string standard_console = testing::internal::GetCapturedStdout();
    const std::string standard_report = read_file("Whets.txt");
    // Removed once read: the next run would otherwise append to it, and the comparison below
    // expects a file with one report.
    std::filesystem::remove("Whets.txt");
    const int standard_sleeps = fake.sleep_calls;

    // A run with options adds its verdict and where its report went: one
    // line after the report's header, and blocks after the console text. The stand-in
    // loops' results are not the expected ones, so the self-check fails: exit 3.
    reset();
    ASSERT_EQ(run(Options()), exit_wrong_result);
    // An assertion that ends the test, because it also proves the console is at least as long as
    // the standard text; the substr calls after it would throw on a shorter one.
    ASSERT_EQ(console.substr(0, standard_console.size()), standard_console);
    EXPECT_EQ(console.substr(standard_console.size())
                  .rfind("\nVerdict: estimate\n  because: self-check failed\n  note: ", 0),
              0u)
        << console.substr(standard_console.size());
    const std::string where = "\nReport appended to Whets.txt\n";
    // Guards the subtraction in the next line, which would wrap around for a console shorter than
    // the expected ending.
    ASSERT_GE(console.size(), where.size());
    EXPECT_EQ(console.substr(console.size() - where.size()), where) << console;
    std::string with_verdict = without_dates(standard_report);
    // The date ends the header line, so the verdict belongs right after it; 8 is the length of
    // "<date>" plus the CR and LF.
    const size_t header_end = with_verdict.find("<date>\r\n") + 8;
    with_verdict.insert(header_end, " Verdict: estimate: self-check failed\r\n");
    EXPECT_EQ(without_dates(read_file("Whets.txt")), with_verdict);
    EXPECT_EQ(err, "");
    EXPECT_EQ(fake.sleep_calls, standard_sleeps);
    // One calibration attempt and one reported run.
    EXPECT_EQ(fake_loops.calls, 2);
}

// The whole of a standard report, byte for byte, from figures the test sets.
TEST_F(OptionsRun, StandardReportByteForByte)
{
    RunState state;
    testing::internal::CaptureStdout();
    ASSERT_EQ(run_benchmark(state), 0);
    const std::string console_text = testing::internal::GetCapturedStdout();
    // Loop n: n million operations in 10/8 seconds, result n/4.
    EXPECT_NE(console_text.find(
                  "N1 floating point      0.25000000000000000         0.800              1.250\n"
                  "N2 floating point      0.50000000000000000         1.600              1.250\n"
                  "N3 if then else        0.75000000000000000                   2.400    1.250\n"),
              std::string::npos)
        << console_text;
    EXPECT_NE(
        console_text.find(
            "\nMWIPS                                             40.000             10.000\n\n"),
        std::string::npos);
    // Loop n runs at n million operations in 1.25 s, or 0.8 n, which shows which loop feeds which
    // column: MFLOPS 1 to 3 are loops 1, 2 and 6 (0.800, 1.60, 4.80), Cos is 5, Exp 8, Fixpt 4, If
    // 3 and Equal 7. Gmean is the cube root of 0.8 x 1.6 x 4.8 = 6.144, so 1.83.
    const std::string expected =
        " ********************************************************\r\n"
        "\r\n"
        " Whetstone Double Precision Benchmark Optimised via C/C++ <date>\r\n"
        "\r\n"
        " MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal\r\n"
        "  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS\r\n"
        "   1.83   17.5   40.0  0.800   1.60   4.80   4.00   6.40   3.20   2.40   5.60\r\n"
        "\r\n"
        " Test 1 Non-standard result was      0.25000000000000000 instead of     "
        "-1.12398255667391900\r\n"
        " Test 2 Non-standard result was      0.50000000000000000 instead of     "
        "-1.12187079889284400\r\n"
        " Test 3 Non-standard result was      0.75000000000000000 instead of      "
        "1.00000000000000000\r\n"
        " Test 4 Non-standard result was      1.00000000000000000 instead of     "
        "12.00000000000000000\r\n"
        " Test 5 Non-standard result was      1.25000000000000000 instead of      "
        "0.49902937281515140\r\n"
        " Test 6 Non-standard result was      1.50000000000000000 instead of      "
        "0.99999987890802820\r\n"
        " Test 7 Non-standard result was      1.75000000000000000 instead of      "
        "3.00000000000000000\r\n"
        " Test 8 Non-standard result was      2.00000000000000000 instead of      "
        "0.75100163018457870\r\n"
        "\r\n"
        " Windows NT Version 6.2, build 9200, \r\n"
        " CPU Type 80486\r\n"
        " Memory 8388608 KB, Free 3145728 KB\r\n"
        "\r\n";
    EXPECT_EQ(without_dates(read_file("Whets.txt")), expected);
}

// The pass count found by the single calibration serves all three runs, so their MWIPS differ only
// through the scripted times.
TEST_F(OptionsRun, RepeatCalibratesOnceAndAppendsOneReportPerRun)
{
    reset({10.0, 8.0, 12.5});
    Options options;
    options.repeat = 3;
    ASSERT_EQ(run(options), exit_wrong_result) << err;
    ASSERT_EQ(fake_loops.calls, 4);
    // Starts at 1 because call 0 is the calibration; an attempt number of 0 marks a reported run.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(fake_loops.passes[k], 40);
        EXPECT_EQ(fake_loops.calibration_attempt[k], 0);
    }
    EXPECT_EQ(occurrences(console, "Calibrate\n"), 1);
    EXPECT_EQ(occurrences(console, "\nLoop content "), 3);
    EXPECT_EQ(occurrences(console, "\nMWIPS   "), 3 + 1);  // the runs and the statistics
    const std::string report = read_file("Whets.txt");
    const std::vector<std::string> lines = crlf_lines(report);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         " ********************************************************"),
              3);
    // MWIPS 40, 50 and 32 in the three reports' summary lines.
    std::vector<std::string> mwips_columns;
    // The figures stand in the line after the second header line, in columns 7 characters wide;
    // MWIPS is the third, so it starts at 14.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("  Gmean", 0) == 0) mwips_columns.push_back(lines[i + 1].substr(14, 7));
    EXPECT_EQ(mwips_columns, (std::vector<std::string>{"   40.0", "   50.0", "   32.0"}));
    EXPECT_NE(console.find("Statistics of 3 runs"), std::string::npos);
    // Median, least, most and range over median: (50 - 32) / 40 = 45 %.
    EXPECT_NE(console.find("\nMWIPS" + std::string(20, ' ') +
                           "     40.000      32.000      50.000  45.00%\n"),
              std::string::npos)
        << console;
    // 1.4826 x the MAD of 8 over the median of 40.
    EXPECT_NE(console.find("Warning: MWIPS varied by 29.7% between the runs"), std::string::npos);
    // Standard error is not a terminal here: no progress.
    EXPECT_EQ(err, "");
    // One sleep for the whole session, not one for each run.
    EXPECT_EQ(fake.sleep_calls, 1);
}

// The runs give MWIPS of 40, 39.6 and 40.2. The MAD is about 0.2, so the spread is 1.4826 x 0.2 /
// 40, about 0.75 %, and no warning is due.
TEST_F(OptionsRun, SteadyRunsGiveNoWarning)
{
    reset({10.0, 10.1, 9.95});
    Options options;
    options.repeat = 3;
    ASSERT_EQ(run(options), exit_wrong_result);
    EXPECT_NE(console.find("Statistics of 3 runs"), std::string::npos);
    EXPECT_EQ(console.find("Warning"), std::string::npos);
}

// The pass count is the target over the 0.25 s of one pass: 2 s gives 8, 0.5 s gives 2 and 3600 s
// gives 14400. Any target other than 10 s puts a note in the report, longer ones included.
TEST_F(OptionsRun, TargetTimeScalesTheCountAndNotesTheReport)
{
    const struct {
        double seconds;
        int32_t passes;
        const char* note;
    } cases[] = {
        {2, 8, " Non-standard target time: 2 seconds per run, not 10"},
        {0.5, 2, " Non-standard target time: 0.5 seconds per run, not 10"},
        {3600, 14400, " Non-standard target time: 3600 seconds per run, not 10"},
        {10, 40, nullptr},
    };
    for (const auto& c : cases) {
        reset();
        // Each case reads its report from the top of the file, so the one before must not be left
        // there.
        std::filesystem::remove("Whets.txt");
        Options options;
        options.seconds = c.seconds;
        ASSERT_EQ(run(options), exit_wrong_result);
        EXPECT_EQ(fake_loops.passes[1], c.passes);
        const std::vector<std::string> lines = crlf_lines(read_file("Whets.txt"));
        ASSERT_GT(lines.size(), 5u);
        EXPECT_EQ(lines[2].rfind(" Whetstone Double Precision", 0), 0u);
        // The target-time note, then the verdict, which names a short target.
        const size_t verdict = c.note ? 4 : 3;
        if (c.note) {
            EXPECT_EQ(lines[3], c.note);
        }
        EXPECT_EQ(lines[verdict].rfind(" Verdict: estimate: ", 0), 0u) << lines[verdict];
        // Only a target under 10 s counts against the verdict; 3600 s has its note but is no
        // reason. The verdict is an estimate in every case here, 10 s included, because the
        // self-check fails.
        EXPECT_EQ(lines[verdict].find("target time") != std::string::npos, c.seconds < 10);
        EXPECT_EQ(lines[verdict + 1], "");
        EXPECT_EQ(lines[verdict + 2].rfind(" MFLOPS", 0), 0u);
    }
}

// A named file is appended to and takes the place of Whets.txt. With no_results neither file is
// written, while the console still shows the figures.
TEST_F(OptionsRun, ResultsFileNamedOrNone)
{
    write_file("lab.txt", "earlier\r\n");
    Options options;
    options.results_file = "lab.txt";
    ASSERT_EQ(run(options), exit_wrong_result);
    EXPECT_FALSE(std::filesystem::exists("Whets.txt"));
    const std::string lab = read_file("lab.txt");
    EXPECT_EQ(lab.rfind("earlier\r\n *****", 0), 0u);

    reset();
    Options none;
    none.no_results = true;
    ASSERT_EQ(run(none), exit_wrong_result);
    EXPECT_FALSE(std::filesystem::exists("Whets.txt"));
    EXPECT_EQ(read_file("lab.txt"), lab);
    EXPECT_NE(console.find("\nMWIPS "), std::string::npos);
}

// The document read back with a JSON parser, against the console and the report.
TEST_F(OptionsRun, JsonDocumentHoldsWhatTheConsoleAndReportShow)
{
    // The scripted times do not follow the target: 5 s only sets the count, 5 / 0.25 = 20 passes,
    // and the runs still take 10 and 8 s.
    reset({10.0, 8.0});
    Options options;
    options.repeat = 2;
    options.seconds = 5;
    options.json_file = "run.json";
    ASSERT_EQ(run(options), exit_wrong_result) << err;
    const nlohmann::json doc = nlohmann::json::parse(read_file("run.json"));
    EXPECT_EQ(doc["schema"], "whetstone-results");
    EXPECT_EQ(doc["schema_version"], 1);
    EXPECT_EQ(doc["program"]["name"], "whetstone");
    EXPECT_EQ(doc["program"]["version"].get<std::string>().rfind("1.", 0), 0u);
    // Date and time with a numeric offset from UTC, unlike the form used in the text report.
    EXPECT_TRUE(std::regex_match(doc["context"]["date"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")));
    EXPECT_EQ(doc["context"]["logical_cpus"], 3);
    EXPECT_EQ(doc["context"]["os"]["major"], 6);
    EXPECT_EQ(doc["context"]["os"]["build"], 9200);
    EXPECT_EQ(doc["context"]["memory"]["total_kb"], 8388608);
    EXPECT_EQ(doc["context"]["memory_line"], " Memory 8388608 KB, Free 3145728 KB");
    EXPECT_EQ(doc["context"]["cpu_line"], " CPU Type 80486");
    EXPECT_EQ(doc["settings"]["passes"], 20);
    EXPECT_EQ(doc["settings"]["pass_scale"], 100);
    EXPECT_EQ(doc["settings"]["target_seconds"], 5.0);
    EXPECT_EQ(doc["settings"]["repeat"], 2);
    EXPECT_EQ(doc["settings"]["threads"], 1);

    expect_document_matches(doc, console, read_file("Whets.txt"),
                            {" Non-standard target time: 5 seconds per run, not 10"});
    for (const nlohmann::json& run_doc : doc["runs"]) {
        for (int n = 1; n <= 8; ++n) {
            EXPECT_EQ(run_doc["loops"][n - 1]["ops"], 1e6 * n);
            EXPECT_EQ(run_doc["loops"][n - 1]["result"], n / 4.0);
        }
        // The stand-in's results all differ from the expected answers.
        const nlohmann::json& check = run_doc["self_check"];
        // The list counts from 0 and the tests from 1, so entry 3 is test 4, whose result of 4 / 4
        // is compared as text with all 17 decimals.
        EXPECT_EQ(check["pass"], false);
        ASSERT_EQ(check["non_standard"].size(), 8u);
        EXPECT_EQ(check["non_standard"][3]["test"], 4);
        EXPECT_EQ(check["non_standard"][3]["result_text"], "1.00000000000000000");
        EXPECT_EQ(check["non_standard"][3]["expected_text"], "12.00000000000000000");
    }
    // 20 passes in 10 and 8 seconds: MWIPS 20 and 25, and their statistics.
    const nlohmann::json& stats = doc["statistics"]["mwips"];
    EXPECT_EQ(stats["median"], 22.5);
    EXPECT_EQ(stats["min"], 20.0);
    EXPECT_EQ(stats["max"], 25.0);
    // The range over the median: (25 - 20) / 22.5.
    EXPECT_DOUBLE_EQ(stats["spread"].get<double>(), 5.0 / 22.5);
    ASSERT_EQ(doc["statistics"]["loops"].size(), 8u);
    EXPECT_EQ(doc["statistics"]["loops"][5]["unit"], "MFLOPS");
    // Nothing is left beside the document.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 2);  // run.json and Whets.txt
}

// A run of zero seconds must not divide by zero: its MWIPS is written as 0. With one run the
// statistics key is left out altogether, and the console has no statistics block either.
TEST_F(OptionsRun, OneRunHasNoStatisticsAndNonFiniteFiguresAreNull)
{
    reset({0.0});  // a timer that never moved: MWIPS 0, rates 0
    Options options;
    options.json_file = "run.json";
    ASSERT_EQ(run(options), exit_wrong_result);
    const nlohmann::json doc = nlohmann::json::parse(read_file("run.json"));
    EXPECT_FALSE(doc.contains("statistics"));
    EXPECT_EQ(doc["runs"].size(), 1u);
    EXPECT_EQ(doc["runs"][0]["mwips"], 0.0);
    EXPECT_EQ(console.find("Statistics"), std::string::npos);
}

// Unlike the text report, the document is not appended to: two documents in one file would make
// the parse fail.
TEST_F(OptionsRun, JsonReplacesAnEarlierDocumentWhole)
{
    write_file("run.json", "{\"old\": true}\n");
    Options options;
    options.json_file = "run.json";
    options.no_results = true;
    ASSERT_EQ(run(options), exit_wrong_result);
    const nlohmann::json doc = nlohmann::json::parse(read_file("run.json"));
    EXPECT_FALSE(doc.contains("old"));
    EXPECT_EQ(doc["runs"].size(), 1u);
}

// An output that cannot be written stops the run before anything is
// measured or written: status 1, one message, every other output as it was.
TEST_F(OptionsRun, OutputsThatCannotBeWrittenStopTheRunUntouched)
{
    std::filesystem::create_directory("a_directory");
    // Each case with a JSON file pairs one output that fails with one that could be written, so
    // that the good one is shown to stay untouched. Messages are compared as prefixes, since most
    // go on with the system's own reason. On Linux, /sys exists but takes no new files, even from
    // root.
    const struct {
        const char* results;
        const char* json;
        const char* message;
    } cases[] = {
        {"a_directory", nullptr, "whetstone: cannot open results file a_directory: "},
        {"missing/r.txt", nullptr, "whetstone: cannot open results file missing/r.txt: "},
        {"Whets.txt", "a_directory",
         "whetstone: cannot write JSON file a_directory: it is a directory\n"},
        {"Whets.txt", "missing/r.json", "whetstone: cannot write JSON file missing/r.json: "},
        {"a_directory", "run.json", "whetstone: cannot open results file a_directory: "},
#ifndef _WIN32
        {"Whets.txt", "/sys/whetstone-test.json",
         "whetstone: cannot write JSON file /sys/whetstone-test.json: "},
        {"/sys/whetstone-test.txt", "run.json",
         "whetstone: cannot open results file /sys/whetstone-test.txt: "},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.results) + " / " + (c.json ? c.json : "-"));
        reset();
        // Written anew for each case, so that a file changed by one case cannot hide or cause a
        // failure in the next.
        write_file("Whets.txt", "earlier\r\n");
        write_file("run.json", "{}\n");
        Options options;
        options.results_file = c.results;
        // A null json leaves the option unset, so only the results file is in play.
        if (c.json) options.json_file = c.json;
        EXPECT_EQ(run(options), 1);
        EXPECT_EQ(console, "");
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        // A single line end means a single message, so the run stopped at the first output that
        // failed.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(fake_loops.calls, 0);
        EXPECT_EQ(read_file("Whets.txt"), "earlier\r\n");
        EXPECT_EQ(read_file("run.json"), "{}\n");
        int entries = 0;
        // Counts directories as well as files, hence 3 below; the cast to void only keeps the
        // compiler from warning of an unused variable.
        for (const auto& entry : std::filesystem::directory_iterator("."))
            entries += 1, (void)entry;
        EXPECT_EQ(entries, 3);  // Whets.txt, run.json, a_directory: no temporary left
        EXPECT_TRUE(std::filesystem::is_empty("a_directory"));
    }
}

// The options build up on one object: repeat, json_file and results_file are still set at the last
// check, so its single note shows that only the target time adds one.
TEST_F(OptionsRun, ReportNotesForOptions)
{
    Options options;
    EXPECT_TRUE(report_notes_for(options).empty());
    options.repeat = 5;
    options.json_file = "x.json";
    options.results_file = "other.txt";
    EXPECT_TRUE(report_notes_for(options).empty());  // these change nothing measured
    options.seconds = 2;
    EXPECT_EQ(report_notes_for(options),
              std::vector<std::string>{" Non-standard target time: 2 seconds per run, not 10"});
}

}  // namespace
