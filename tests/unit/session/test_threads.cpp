// --threads: the choice of CPUs, the threaded run over stand-in loops that
// script each CPU's time and results, its console, report and failures.
#include "cli/options.h"
#include "session/run.h"
#include "session/run_conditions.h"
#include "output/threads_table.h"
#include "session/cpu_choice.h"
#include "driver/driver.h"
#include "fakes/fake_loops.h"
#include "fakes/fake_machine_root.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_threads.h"
#include "fakes/fresh_run.h"
#include "loops/loops.h"
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <regex>
#include <vector>

using namespace whetstone;

namespace {

TEST(ChooseThreadCpus, CountsAllAndRefusals)
{
    const std::vector<int> two = {0, 1};
    const std::vector<int> three = {2, 5, 7};
    // A count takes that many CPUs from the front of the usable list, so 2 out of 2, 5, 7 gives 2
    // and 5. A leading zero is accepted, but a sign, a space, a fraction or capitals are not. Zero
    // and a count above the usable CPUs are whole numbers, so they get reasons of their own. With
    // no usable CPUs known, even 1 is refused.
    const struct {
        const char* value;
        std::vector<int> usable;
        std::vector<int> cpus;  // chosen, when accepted
        const char* refusal;    // part of the reason, when refused
    } cases[] = {
        {"all", two, {0, 1}, nullptr},
        {"all", three, {2, 5, 7}, nullptr},
        {"1", three, {2}, nullptr},
        {"2", three, {2, 5}, nullptr},
        {"3", three, {2, 5, 7}, nullptr},
        {"02", two, {0, 1}, nullptr},
        {"0", two, {}, "0 threads: give a whole number from 1 to 2, or all"},
        {"3", two, {}, "3 threads, but this process may use only 2 logical CPUs (0,1)"},
        {"2", {4}, {}, "2 threads, but this process may use only 1 logical CPU (4)"},
        {"abc", two, {}, "'abc' is not a thread count"},
        {"-1", two, {}, "'-1' is not a thread count"},
        {"1.5", two, {}, "'1.5' is not a thread count"},
        {" 2", two, {}, "' 2' is not a thread count"},
        {"", two, {}, "'' is not a thread count"},
        {"ALL", two, {}, "'ALL' is not a thread count"},
        {"99999999999", two, {}, "'99999999999' is not a thread count"},
        {"1", {}, {}, "the system does not tell which CPUs"},
    };
    for (const auto& c : cases) {
        const Outcome<std::vector<int>> chosen = choose_thread_cpus(c.value, c.usable);
        // An Outcome holds either the value or the failure, so each is read only on its own side.
        // A refused case leaves an empty list and an accepted one an empty reason, which lets the
        // checks below look at both.
        const std::vector<int> cpus = chosen ? *chosen : std::vector<int>();
        const std::string refusal = chosen ? "" : chosen.failure().message;
        if (c.refusal) {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.value << ": " << refusal;
            EXPECT_TRUE(cpus.empty()) << c.value;
        } else {
            EXPECT_EQ(refusal, "") << c.value;
            EXPECT_EQ(cpus, c.cpus) << c.value;
        }
    }
}

TEST(CpuListText, CommasAndRangesOfThreeOrMore)
{
    // Two neighbours stay separated by a comma and a dash starts at three: 4, 5, 6, 7 becomes 4-7,
    // but 0, 1, 3, 4 is written out in full.
    const struct {
        std::vector<int> cpus;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{5}, "5"},
        {{0, 1}, "0,1"},
        {{0, 1, 2}, "0-2"},
        {{0, 1, 3, 4}, "0,1,3,4"},
        {{0, 2, 4, 5, 6, 7}, "0,2,4-7"},
        {{0, 1, 2, 3, 8, 9, 10, 12}, "0-3,8-10,12"},
    };
    for (const auto& c : cases) EXPECT_EQ(cpu_list_text(c.cpus), c.text);
}

TEST(ThreadsOption, BadValuesAreRefusedWithExitStatusTwo)
{
    // The expected messages and the final check rely on the fake's two usable CPUs, 0 and 1.
    reset_fake_threads();
    const struct {
        std::vector<const char*> arguments;
        std::optional<int> status;  // none: accepted
        const char* message;        // part of the one line on standard error
    } cases[] = {
        {{"--threads", "0"}, 2, "--threads: 0 threads"},
        {{"--threads", "abc"}, 2, "--threads: 'abc' is not a thread count"},
        {{"--threads", "3"}, 2, "only 2 logical CPUs (0,1)"},
        {{"--threads"}, 2, "--threads"},
        {{"--threads", "all", "--repeat", "2"}, 2, "--threads cannot be combined with --repeat"},
        {{"--threads", "all"}, std::nullopt, ""},
        {{"--threads", "1", "--repeat", "1"}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // The parser gets the arguments as main() would, with the program's name first.
        std::vector<const char*> argv = {"whetstone"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Options options;
        testing::internal::CaptureStderr();
        // No status means that the options were accepted and the program may go on; a status is
        // the one to exit with.
        const std::optional<int> status =
            parse_options(static_cast<int>(argv.size()), argv.data(), options);
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.arguments[0];
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        if (status == 2) {
            // Counting line breaks shows that a refusal prints one line and no usage text after
            // it.
            EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        } else {
            EXPECT_EQ(error, "");
        }
    }
    // The word "all" is resolved while parsing: the options already hold the CPU numbers, not a
    // count to be looked up later.
    Options options;
    const char* argv[] = {"whetstone", "--threads", "all"};
    ASSERT_EQ(parse_options(3, argv, options), std::nullopt);
    EXPECT_EQ(options.thread_cpus, (std::vector<int>{0, 1}));
}

// Runs the program's own path, from parsing the arguments to the written report, inside a scratch
// directory. SetUp() scripts a run in which everything agrees; a test then changes only what it is
// about, calls run(), and reads the exit status, the captured output and the files.
class ThreadedRunTest : public ScratchDirectory {
protected:
    void SetUp() override
    {
        // The scratch directory comes first, so that what follows works inside it. The resets come
        // before the script below, so each test starts from the same state, and so does a test
        // that calls SetUp() again.
        ScratchDirectory::SetUp();
        reset_run_state();
        // The verdict reads a quiet machine of its own, never this one's load.
        machine_.quiet_two_cpus();
        // This setting outlives the fixture's objects, which is why TearDown() must put the usual
        // root back.
        set_conditions_root(machine_.c_str());

        // Calibration stops at once (40 passes); the single-thread run takes
        // 10 s: 40 MWIPS.
        fake_loops.seconds[0] = 0.25;
        fake_loops.seconds[1] = 10.0;
        fake_loops.fill_results = true;
        for (int n = 1; n <= 8; ++n) {
            // These are the bits of an accepted answer set, so the self-check passes unless a test
            // names a wrong CPU and test.
            fake_loops.result[n] = from_bits(answer_set_2[n]);
            // Each loop gets a rate of its own, 100 for N1 up to 800 for N8, so a figure printed
            // on the wrong line is noticed.
            fake_loops.rate[n] = 100.0 * n;
        }
    }

    // Replaces the CPUs that the process may use. Call it before run(), since parsing the options
    // already chooses from this list.
    void usable(const std::vector<int>& cpus)
    {
        fake_threads.cpu_count = static_cast<int>(cpus.size());
        for (size_t k = 0; k < cpus.size(); ++k) fake_threads.cpus[k] = cpus[k];
    }

    // Parses the arguments and runs with them, returning the exit status. If parsing itself ends
    // the program, that status is returned before any capture starts, and console and errors keep
    // what they held before.
    int run(const std::vector<const char*>& arguments)
    {
        std::vector<const char*> argv = {"whetstone"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Options options;
        if (const std::optional<int> parsed =
                parse_options(static_cast<int>(argv.size()), argv.data(), options))
            return *parsed;
        // Both captures must be collected before the next call to run(), because GoogleTest allows
        // only one capture of each stream at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        RunState state;
        const int status = run_with_options(options, state);
        console = testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
        return status;
    }

    bool console_has(const std::string& text) const
    {
        return console.find(text) != std::string::npos;
    }

    void TearDown() override
    {
        // The fake machine's directory belongs to this fixture, so later tests must not be left
        // reading from it.
        set_conditions_root(machine_root);
        ScratchDirectory::TearDown();
    }

    // The standard output and standard error of the latest run(), replaced by the next one.
    std::string console;
    std::string errors;
    FakeMachineRoot machine_;
};

TEST_F(ThreadedRunTest, TotalsScalingAndTheThreadWhoseResultDifferedIsNamed)
{
    fake_loops.seconds_on_cpu[0] = 10.0;  // 40 MWIPS
    fake_loops.seconds_on_cpu[1] = 20.0;  // 20 MWIPS
    // The thread on CPU 1 returns a different result for test 5, while the single-thread run stays
    // correct.
    fake_loops.wrong_cpu = 1;
    fake_loops.wrong_test = 5;
    // A thread's results differed: exit 3.
    ASSERT_EQ(run({"--threads", "all"}), exit_wrong_result) << errors;

    // Each thread ran the self-checked workload and the reported run with the
    // single-thread run's pass count.
    EXPECT_EQ(fake_loops.calls, 2);
    EXPECT_EQ(fake_loops.thread_calls, 4);
    EXPECT_EQ(fake_loops.thread_passes[0], 40);
    EXPECT_EQ(fake_loops.thread_passes[1], 40);

    // The total is 40 + 20 = 60 MWIPS, and the scaling is 60 / (2 x 40) = 0.750, low enough for
    // the warning. The total's seconds are those of the slower thread, 20, not the sum of both.
    // Each loop's rate is added over the threads, so N1 shows 200 and N8 1600. Matching it as one
    // block also fixes the order of the parts.
    const std::string threads_block =
        "\nMWIPS                                             40.000             10.000\n\n"
        "\nThreads: 2 on CPUs 0,1, 40 passes (x 100) each, started together\n\n"
        "Thread 1, CPU 0                                   40.000             10.000\n"
        "Thread 2, CPU 1                                   20.000             20.000   results "
        "differed\n"
        "\nLoop totals over the threads                      MFLOPS      MOPS   Seconds\n\n"
        "N1 floating point                                200.000             20.000\n"
        "N2 floating point                                400.000              0.000\n"
        "N3 if then else                                            600.000    0.000\n"
        "N4 fixed point                                             800.000    0.000\n"
        "N5 sin,cos etc.                                           1000.000    0.000\n"
        "N6 floating point                               1200.000              0.000\n"
        "N7 assignments                                            1400.000    0.000\n"
        "N8 exp,sqrt etc.                                          1600.000    0.000\n"
        "\nTotal MWIPS                                       60.000             20.000\n"
        "Mean per thread                                   30.000\n"
        "Scaling                                            0.750   total / (2 x single-thread "
        "40.000)\n\n"
        "Warning: the threads together ran at 75% of 2 single-thread runs. Other\n"
        "work may be keeping the machine busy, the CPUs may share cores, or the\n"
        "processor may be slowing down as it heats: the figures may understate it.\n\n"
        "Thread 2 on CPU 1: results differed\n"
        "  Test 5 Non-standard result was      1.74854405922272700 instead of      "
        "0.49902937281515140\n";
    EXPECT_TRUE(console_has(threads_block)) << console;
    EXPECT_FALSE(console_has("Every thread's numeric results were as expected"));

    const std::string report = read_file("Whets.txt");
    // Its position is the base for the check of where the threads' note stands.
    const size_t header = report.find(" Whetstone Double Precision Benchmark Optimised via C/C++ ");
    ASSERT_NE(header, std::string::npos);
    const size_t note =
        report.find("\r\n Threads: 2 on CPUs 0,1; total 60.0 MWIPS, single-thread "
                    "40.0 MWIPS, scaling 0.750\r\n"
                    " Verdict: estimate: self-check failed\r\n\r\n MFLOPS    Vax  MWIPS");
    // The note's text starts with the line break that ends the header line, so 82 is that line's
    // length and must change if the header does.
    EXPECT_EQ(note, header + 82) << report;  // right after the header line, then the verdict
    // The summary holds the totals: MWIPS 60 and each loop's rate twice over.
    EXPECT_NE(report.find("\r\n    458   4380   60.0    200    400   1200   1000   1600    800    "
                          "600   1400\r\n"),
              std::string::npos)
        << report;
    // The single-thread self-check, then the thread that differed.
    EXPECT_NE(report.find("\r\n\r\n Numeric results were as expected\r\n"
                          " Thread 2 on CPU 1: results differed\r\n\r\n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(only_crlf_line_breaks(report));
}

TEST_F(ThreadedRunTest, EveryDifferingThreadIsNamedByItsNumberAndCpu)
{
    // The CPU numbers have gaps and differ from the thread numbers, so mixing the two up cannot
    // pass. CPU 6 is the second of 4, 6, 9 and therefore belongs to thread 2.
    const struct {
        std::vector<int> usable;
        int wrong_cpu;
        const char* line;
    } cases[] = {
        {{4, 6, 9}, 6, " Thread 2 on CPU 6: results differed\r\n"},
        {{4, 6, 9}, 4, " Thread 1 on CPU 4: results differed\r\n"},
        {{4, 6, 9}, 9, " Thread 3 on CPU 9: results differed\r\n"},
    };
    for (const auto& c : cases) {
        // GoogleTest calls SetUp() once for the whole test, so each case calls it again to start
        // afresh. The case's own CPUs and times are set after it, on top of the common script.
        SetUp();
        usable(c.usable);
        // The times are indexed by CPU number, not by the thread's place in the list.
        for (int cpu : c.usable) fake_loops.seconds_on_cpu[cpu] = 10.0;
        fake_loops.wrong_cpu = c.wrong_cpu;
        fake_loops.wrong_test = 2;
        ASSERT_EQ(run({"--threads", "3", "--results", "r.txt"}), exit_wrong_result) << errors;
        const std::string report = read_file("r.txt");
        EXPECT_NE(report.find(c.line), std::string::npos) << report;
        // Only that thread is named.
        EXPECT_EQ(report.find("results differed"), report.find(c.line) + std::strlen(c.line) - 18);
        // Each case must read the report that it wrote itself, not one left by the case before.
        std::filesystem::remove("r.txt");
    }
}

TEST_F(ThreadedRunTest, ThreadsThatAgreeAddNoLineAndOneThreadScalesAgainstTheSingleRun)
{
    // One thread gets the first usable CPU, 0. With the same 10 s as the single-thread run it
    // reaches 40 MWIPS, so the scaling is 40 / (1 x 40) = 1.000.
    fake_loops.seconds_on_cpu[0] = 10.0;
    ASSERT_EQ(run({"--threads", "1"}), 0) << errors;
    EXPECT_TRUE(console_has("Every thread's numeric results were as expected\n"));
    EXPECT_TRUE(console_has("\nScaling                                            1.000   total / "
                            "(1 x single-thread 40.000)\n"))
        << console;
    EXPECT_FALSE(console_has("Warning")) << console;  // full scaling: no warning
    const std::string report = read_file("Whets.txt");
    // The note keeps the plural "CPUs" even for a single one.
    EXPECT_NE(report.find("\r\n Threads: 1 on CPUs 0; total 40.0 MWIPS, single-thread 40.0 MWIPS, "
                          "scaling 1.000\r\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("results differed"), std::string::npos);
    // The blank line straight after the self-check shows that no line about a thread was put in
    // between.
    EXPECT_NE(report.find(" Numeric results were as expected\r\n\r\n"), std::string::npos);
}

TEST_F(ThreadedRunTest, AThreadThatCannotBePinnedStopsTheRunWithNoReport)
{
    // The fake refuses to pin to CPU 1, which falls to the second thread. The first one can be
    // pinned, yet the whole run has to stop.
    fake_threads.refused_cpu = 1;
    ASSERT_EQ(run({"--threads", "all"}), 1);
    EXPECT_EQ(errors,
              "whetstone: cannot pin thread 2 to CPU 1: refused by the fake; no report written\n");
    // No thread ran its reported loops, and the results file holds nothing.
    EXPECT_EQ(fake_loops.thread_passes[0], 0);
    EXPECT_EQ(fake_loops.thread_passes[1], 0);
    EXPECT_EQ(read_file("Whets.txt"), "");
    EXPECT_FALSE(console_has("Total MWIPS"));
    EXPECT_EQ(fake.sleep_calls, 0);
}

TEST_F(ThreadedRunTest, AnEarlierReportIsKeptWhenAThreadCannotBePinned)
{
    write_file("Whets.txt", "earlier report\r\n");
    // Here the very first thread is refused, and the file's earlier content must survive byte for
    // byte.
    fake_threads.refused_cpu = 0;
    ASSERT_EQ(run({"--threads", "2"}), 1);
    EXPECT_EQ(read_file("Whets.txt"), "earlier report\r\n");
}

// The JSON document of a threaded run: each thread's own figures and
// self-check, the single-thread rating and the scaling; the run's figures are
// the totals, as in the report.
TEST_F(ThreadedRunTest, JsonHoldsEveryThreadAndTheTotals)
{
    fake_loops.seconds_on_cpu[0] = 10.0;
    fake_loops.seconds_on_cpu[1] = 20.0;
    fake_loops.wrong_cpu = 1;
    fake_loops.wrong_test = 5;
    // A result that differs changes the exit status but does not hold back the JSON file.
    ASSERT_EQ(run({"--threads", "all", "--json", "run.json"}), exit_wrong_result) << errors;
    // Text that is not valid JSON, such as an empty file, makes parse() throw, which fails the
    // test.
    const nlohmann::json document = nlohmann::json::parse(read_file("run.json"));
    EXPECT_EQ(document["settings"]["threads"], 2);
    // The document is const, and indexing a const JSON array past its end is undefined, so the
    // size is settled before an element is read.
    ASSERT_EQ(document["runs"].size(), 1u);
    const nlohmann::json& run = document["runs"][0];
    // The figures are compared exactly. That works because the scripted times give whole numbers,
    // or 0.75, which a double holds without rounding.
    EXPECT_EQ(run["mwips"], 60.0);
    EXPECT_EQ(run["summary"]["mwips"], 60.0);
    EXPECT_EQ(run["summary"]["mflops_1"], 200.0);
    // The array counts from 0 and the loops from 1, so index 2 is N3: 300 from each of two
    // threads.
    EXPECT_EQ(run["loops"][2]["rate"], 600.0);
    EXPECT_EQ(run["single_thread_mwips"], 40.0);
    EXPECT_EQ(run["scaling"], 0.75);
    // The single-thread run's own figures, loop by loop, beside the totals.
    const nlohmann::json& single = run["single_thread"];
    EXPECT_EQ(single["mwips"], 40.0);
    EXPECT_EQ(single["total_seconds"], 10.0);
    ASSERT_EQ(single["loops"].size(), 8u);
    EXPECT_EQ(single["loops"][0]["rate"], 100.0);
    EXPECT_EQ(single["loops"][2]["rate"], 300.0);
    EXPECT_EQ(single["self_check"]["pass"], true);
    // The run's date in ISO 8601 with its time zone, as the context's date.
    EXPECT_TRUE(std::regex_match(run["run_date"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << run["run_date"];
    // The first ten characters are the day. The times after it are left out because the two dates
    // need not be taken at the same moment.
    EXPECT_EQ(run["run_date"].get<std::string>().substr(0, 10),
              document["context"]["date"].get<std::string>().substr(0, 10));
    // The run's own self-check is that of the single-thread run, so it passes although a thread
    // differed. A reader of the document has to look at each thread's self_check as well.
    EXPECT_EQ(run["self_check"]["pass"], true);
    ASSERT_EQ(run["threads"].size(), 2u);
    const struct {
        int cpu;
        double mwips, seconds;
        bool pass;
    } threads[] = {{0, 40.0, 10.0, true}, {1, 20.0, 20.0, false}};
    for (int k = 0; k < 2; ++k) {
        const nlohmann::json& thread = run["threads"][k];
        // The index is the thread's number as the console and the report print it, counted from 1.
        EXPECT_EQ(thread["index"], k + 1);
        EXPECT_EQ(thread["cpu"], threads[k].cpu);
        EXPECT_EQ(thread["mwips"], threads[k].mwips);
        EXPECT_EQ(thread["seconds"], threads[k].seconds);
        EXPECT_EQ(thread["loops"].size(), 8u);
        // Each thread keeps its own rate of 100 here; only the run's loops hold the sum of 200.
        EXPECT_EQ(thread["loops"][0]["rate"], 100.0);
        EXPECT_EQ(thread["self_check"]["pass"], threads[k].pass);
    }
    // Only the tests that differed are listed, so the one entry is test 5. The expected value is
    // also given as text, with the same digits as on the console.
    const nlohmann::json& differed = run["threads"][1]["self_check"]["non_standard"];
    ASSERT_EQ(differed.size(), 1u);
    EXPECT_EQ(differed[0]["test"], 5);
    EXPECT_EQ(differed[0]["expected_text"], "0.49902937281515140");
}

// Without --threads the document has no member of the threads.
TEST_F(ThreadedRunTest, JsonOfARunWithoutThreadsHasNoThreads)
{
    ASSERT_EQ(run({"--json", "run.json"}), 0) << errors;
    const nlohmann::json document = nlohmann::json::parse(read_file("run.json"));
    // A plain run counts as one thread in the settings, just as --threads 1 would. What tells them
    // apart is whether the run has the members checked next.
    EXPECT_EQ(document["settings"]["threads"], 1);
    EXPECT_FALSE(document["runs"][0].contains("threads"));
    EXPECT_FALSE(document["runs"][0].contains("scaling"));
    // The loops ran only outside the threads: the threaded part was not entered at all.
    EXPECT_EQ(fake_loops.thread_calls, 0);
}

}  // namespace
