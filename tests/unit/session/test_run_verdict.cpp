// Runs with options through the command line, the loops replaced by
// stand-ins whose results pass the self-check and the machine read from a
// fake /proc and /sys: each reason of an estimate exactly when its cause is
// present, the exit statuses, the user's labels, and --each-cpu finding the
// slow CPU.
#include "cli/options.h"
#include "cli/validators.h"
#include "session/run.h"
#include "session/run_conditions.h"
#include "driver/driver.h"
#include "fakes/fake_loops.h"
#include "fakes/fake_machine_root.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_threads.h"
#include "fakes/fresh_run.h"
#include "loops/loops.h"
#include "json_checks.h"
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace whetstone;

namespace {

using Strings = std::vector<std::string>;

// Windows tells no count of runnable tasks, governor, boost or SMT siblings
// from files: the fake root speaks to Linux alone.
#if defined(_WIN32)
const bool reads_machine_root = false;
#else
// Where this is false, the test of the machine's notes skips itself, and the table of reasons
// drops those that speak of runnable tasks.
const bool reads_machine_root = true;
#endif

// Drives the real option parser and run_with_options against the fakes, so a test states a command
// line and a cause and then reads the exit status, the captured output and the files written. The
// shared fakes are global: fresh() has to come between two cases, or the cause of one would show
// in the next.
class JudgedRun : public ScratchDirectory {
public:
    // Public because the cause lambdas reach it through a JudgedRun&: a TEST_F class derives from
    // this fixture, and C++ lets it use a protected member through its own type but not through a
    // reference to the base.
    FakeMachineRoot machine_;

protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        fresh();
    }

    void TearDown() override
    {
        // The root outlives the fixture, so without this a later test in the same program would go
        // on looking for its conditions in the fake files.
        set_conditions_root(machine_root);
        ScratchDirectory::TearDown();
    }

    // A fresh process on a quiet machine of two CPUs: calibration ends at
    // once (0.25 s for one pass, 40 passes for 10 s) and each reported run
    // takes 10 s; the clock measures 1000 MHz before and after.
    void fresh()
    {
        // Comes before the settings below. Causes such as own_cpu_share and
        // frequency_after_reported_run are not set back by name here, so the tables of cases rely
        // on this call to clear them.
        reset_run_state();
        machine_.quiet_two_cpus();
        set_conditions_root(machine_.c_str());
        // With a step of 1 the measured MHz is the frequency divided by 1000: 1000000 reads as
        // 1000 MHz, and the 900000 of a later case as 900 MHz.
        fake.counter_step = 1;
        fake.frequency = 1000000;
        fake_loops.fill_results = true;
        for (int n = 1; n <= 8; ++n) {
            // The self-check is fed the exact bit patterns it expects. A case that adds 1 to one
            // pattern changes the last place of one result, and that is enough to fail the check.
            fake_loops.result[n] = from_bits(answer_set_2[n]);
            fake_loops.rate[n] = 100.0 * n;
        }
        // Entry 0 times the calibration and entry k the k-th timed run, so a case can disturb a
        // single run of --repeat 3 through entry 1, 2 or 3. With 40 passes the rating is 400 /
        // seconds: 10 s gives 40 MWIPS.
        fake_loops.seconds[0] = 0.25;
        for (int k = 1; k < 16; ++k) fake_loops.seconds[k] = 10.0;
    }

    // Returns what the process would exit with. The parser's own status wins when it gives one, as
    // for a usage error, and then no run is started.
    int run(const std::vector<const char*>& arguments)
    {
        std::vector<const char*> argv = {"whetstone"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Options options;
        // Capturing starts before the parser is called because its refusals are printed too, and
        // the tests look for them in errors.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::optional<int> parsed =
            parse_options(static_cast<int>(argv.size()), argv.data(), options);
        RunState state;
        const int status = parsed ? *parsed : run_with_options(options, state);
        console = testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
        return status;
    }

    std::vector<std::string> report_lines() const { return crlf_lines(read_file("Whets.txt")); }

    // The report's note lines: those between the header line and the empty line.
    Strings notes() const
    {
        const Strings lines = report_lines();
        Strings found;
        for (size_t i = 3; i < lines.size() && !lines[i].empty(); ++i) found.push_back(lines[i]);
        return found;
    }

    // Output of the latest run() alone: each call overwrites both.
    std::string console, errors;
};

// Each cause of an estimate, made real: the reason appears exactly when its
// cause is present, in the report, on the console and in the JSON alike.
TEST_F(JudgedRun, EachReasonExactlyWhenItsCauseIsPresent)
{
    const struct {
        const char* name;
        std::vector<const char*> arguments;
        // Null leaves the machine as fresh() made it; otherwise it is called after fresh() and
        // before the run.
        std::function<void(JudgedRun&)> cause;
        Strings reasons;  // empty: valid
    } cases[] = {
        {"quiet standard run", {}, nullptr, {}},
        {"short target", {"--seconds", "5"}, nullptr, {"target time 5 s, under 10 s"}},
        {"wrong result",
         {},
         [](JudgedRun&) { fake_loops.result[5] = from_bits(answer_set_2[5] + 1); },
         {"self-check failed"}},
        {"spread over repeats",
         {"--repeat", "3"},
         [](JudgedRun&) {
             // The median is 42.105 and the distances from it are 2.105, 0 and 1.373, so the MAD
             // is 1.373 and 1.4826 x 1.373 / 42.105 gives 4.8 %. In the next case two of three
             // runs agree at 40, the MAD is 0 and one run off by 2 % makes no reason.
             fake_loops.seconds[2] = 9.5;  // 40, 42.1 and 43.5 MWIPS
             fake_loops.seconds[3] = 9.2;
         },
         {"MWIPS spread 4.8 % over 3 runs (1.4826 x MAD / median), more than 1.5 %"}},
        {"steady repeats",
         {"--repeat", "3"},
         [](JudgedRun&) { fake_loops.seconds[2] = 9.8; },  // one run 2 % off the others
         {}},
        {"a calibration disturbed",
         {},
         [](JudgedRun&) { fake_loops.seconds[1] = 5.75; },
         {"the timed run lasted 5.75 s of its 10 s target (its calibration was disturbed)"}},
        {"a run that lost half its CPU to other tasks",
         {},
         [](JudgedRun&) {
             fake.own_cpu_share = 0.5;
             fake.own_wait_share = 0.5;
         },
         {"the run had its CPU 50.0 % of its 10 s: waited for other tasks on its CPU 5 s"}},
        {"a run held by a quota",
         {},
         [](JudgedRun&) {
             // The quota's share is taken off the wait before the causes are named: 0.75 - 0.75
             // leaves no wait for other tasks, so the quota's 7.5 s of the 10 s stand alone in the
             // reason.
             fake.own_cpu_share = 0.25;
             fake.own_wait_share = 0.75;  // Linux counts the quota's time as a wait too
             fake.own_throttled_share = 0.75;
         },
         {"the run had its CPU 25.0 % of its 10 s: held by a CPU quota 7.5 s"}},
        {"clock slowing during the run",
         {},
         [](JudgedRun&) { fake_loops.frequency_after_reported_run = 900000; },
         {"clock moved 10.0 % (1000 MHz before, 900 MHz after; their trials 0.0 % and 0.0 % "
          "apart), more than 5 %"}},
        {"clock within 5 %",
         {},
         [](JudgedRun&) { fake_loops.frequency_after_reported_run = 960000; },
         {}},
        {"busy machine",
         {},
         [](JudgedRun& t) { t.machine_.runnable(4); },  // a note: the run had its CPU
         {}},
        {"one other task on the idle CPU", {}, [](JudgedRun& t) { t.machine_.runnable(2); }, {}},
        {"every cause at once",
         {"--seconds", "5"},
         [](JudgedRun& t) {
             // Three causes are set but the third, the runnable tasks, adds only a note. The
             // reasons are expected in the verdict's order, with the target time first although it
             // comes from the arguments.
             fake_loops.result[5] = from_bits(answer_set_2[5] + 1);
             fake_loops.frequency_after_reported_run = 900000;
             t.machine_.runnable(3);
         },
         {"target time 5 s, under 10 s", "self-check failed",
          "clock moved 10.0 % (1000 MHz before, 900 MHz after; their trials 0.0 % and 0.0 % "
          "apart), more than 5 %"}},
    };
    // Taken by value: the table is const, and c.reasons may be rewritten below for a platform
    // without the fake root.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        if (!reads_machine_root) {
            const std::string busy = "runnable on the CPUs used";
            Strings reasons;
            for (const std::string& reason : c.reasons)
                if (reason.find(busy) == std::string::npos) reasons.push_back(reason);
            c.reasons = reasons;
        }
        fresh();
        // notes() reads from the top of the file, so a report left by an earlier case would be
        // judged in place of this one's.
        std::filesystem::remove("Whets.txt");
        if (c.cause) c.cause(*this);
        std::vector<const char*> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--json", "run.json"});
        const int status = run(arguments);
        // The cases are told apart by name, so renaming one in the table means changing it here
        // too. The std::string makes this a comparison of text, not of two pointers.
        const bool wrong =
            c.name == std::string("wrong result") || c.name == std::string("every cause at once");
        // An estimate without --strict still exits with success; of the causes in this table the
        // wrong result alone changes the status.
        EXPECT_EQ(status, wrong ? exit_wrong_result : exit_success) << errors;

        std::string line = c.reasons.empty() ? " Verdict: valid" : " Verdict: estimate";
        std::string console_block =
            c.reasons.empty() ? "\nVerdict: valid\n" : "\nVerdict: estimate\n";
        // The same reasons are laid out in two ways. For reasons a and b the report has one line,
        // " Verdict: estimate: a; b", while the console has a "because:" line for each.
        for (size_t k = 0; k < c.reasons.size(); ++k) {
            line += (k ? "; " : ": ") + c.reasons[k];
            console_block += "  because: " + c.reasons[k] + "\n";
        }
        // The last run's report holds the verdict of that run; the spread
        // belongs to the session alone.
        const Strings report_notes = notes();
        ASSERT_FALSE(report_notes.empty());
        if (c.name != std::string("spread over repeats")) {
            EXPECT_EQ(report_notes.back(), line);
        } else {
            EXPECT_EQ(report_notes.back(), " Verdict: valid");
        }
        // Ending the expected block with the start of the first note makes the match strict: one
        // reason too many on the console would stand between them and fail the test.
        EXPECT_NE(console.find(console_block + "  note: "), std::string::npos) << console;

        const nlohmann::json document = nlohmann::json::parse(read_file("run.json"));
        EXPECT_EQ(document["verdict"]["result"], c.reasons.empty() ? "valid" : "estimate");
        EXPECT_EQ(document["verdict"]["reasons"].get<Strings>(), c.reasons);
        // Holds in the slowing cases as well, since there the frequency changes after the reported
        // run, when the first measurement is already taken.
        EXPECT_EQ(document["runs"].back()["conditions"]["clock"]["mhz_before"], 1000);
    }
}

// The notes leave the verdict alone and are stated when true: a virtual
// machine, the governor, boost, an SMT sibling of a used CPU, the threads
// and the affinity.
TEST_F(JudgedRun, NotesFromTheMachineLeaveTheVerdictValid)
{
    if (!reads_machine_root) GTEST_SKIP() << "the fake /sys speaks to Linux alone";
    machine_.file("sys/devices/system/cpu/online", "0-3\n");
    machine_.governor(0, "powersave");
    machine_.file("sys/devices/system/cpu/cpufreq/boost", "1\n");
    // Both used CPUs share a core with an unused one, yet a single SMT note is expected below, the
    // one for CPU 0.
    machine_.siblings(0, "0,2");
    machine_.siblings(1, "1,3");
    fake.system.dwProcessorType = 586;  // a processor that is asked with CPUID
    add_fake_cpuid_leaf(0x40000000, 0x40000001, 0x4b4d564b, 0x564b4d56, 0x0000004d);
    // Bit 31 of this register is the processor's sign that it runs under a hypervisor. The vendor
    // leaf alone would give no note.
    fake.cpuid_leaf[1][2] = 1u << 31;
    // These two CPUs are what "--threads all" resolves to, and they give both the threads note and
    // the affinity note, although four CPUs are online.
    fake_threads.cpu_count = 2;
    fake_threads.cpus[0] = 0;
    fake_threads.cpus[1] = 1;
    for (int cpu : {0, 1}) fake_loops.seconds_on_cpu[cpu] = 10.0;
    ASSERT_EQ(run({"--threads", "all", "--no-results", "--json", "run.json"}), exit_success)
        << errors;
    const nlohmann::json document = nlohmann::json::parse(read_file("run.json"));
    EXPECT_EQ(document["verdict"]["result"], "valid");
    // The whole list is compared, so a note too many, one missing or a changed order fails.
    EXPECT_EQ(
        document["verdict"]["notes"].get<Strings>(),
        (Strings{"virtual machine: hypervisor KVMKVMKVM", "governor powersave, not performance",
                 "turbo/boost on", "CPU 0 shares its core with CPU 2 (SMT)",
                 "2 threads on CPUs 0-1", "affinity: 2 CPUs (0-1)"}));
    EXPECT_EQ(document["fingerprint"]["hypervisor_vendor"], "KVMKVMKVM");
    EXPECT_EQ(document["fingerprint"]["governor"], "powersave");
    EXPECT_EQ(document["fingerprint"]["boost"], true);
}

// The exit statuses of runs with options, and the no-argument run's own.
TEST_F(JudgedRun, ExitStatuses)
{
    const struct {
        const char* name;
        std::vector<const char*> arguments;
        std::function<void()> cause;
        // 0 is a finished run, estimate or not; 1 a results file that cannot be opened; 2 a usage
        // error; 3 a failed self-check, or an estimate under --strict.
        int status;
    } cases[] = {
        {"valid", {"--no-results"}, nullptr, 0},
        {"estimate", {"--no-results", "--seconds", "5"}, nullptr, 0},
        {"estimate, strict", {"--no-results", "--seconds", "5", "--strict"}, nullptr, 3},
        {"valid, strict", {"--no-results", "--strict"}, nullptr, 0},
        {"self-check failed",
         {"--no-results"},
         [] { fake_loops.result[2] = from_bits(answer_set_2[2] + 3); },
         3},
        {"results file cannot be opened",
         {"--results", "folder"},
         [] { std::filesystem::create_directory("folder"); },
         1},
        {"results file and a wrong result: the output first",
         {"--results", "folder"},
         [] {
             // A directory under the results file's name makes opening it fail whatever the user's
             // permissions. Both failures are present here, and status 1 has to win over 3.
             std::filesystem::create_directory("folder");
             fake_loops.result[2] = from_bits(answer_set_2[2] + 3);
         },
         1},
        {"usage", {"--label", ""}, nullptr, 2},
        {"usage: strict once", {"--strict", "--strict"}, nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.cause) c.cause();
        EXPECT_EQ(run(c.arguments), c.status) << errors;
        // Does nothing when the case made no folder; otherwise it clears the way for the next case
        // that creates one.
        std::filesystem::remove_all("folder");
    }
}

// Accepted text has to reach the report's notes, ahead of the verdict, and the JSON; refused text
// has to end as a usage error that names the trouble.
TEST_F(JudgedRun, LabelAndContextAreKeptAndCheckedAsOneLineEach)
{
    ASSERT_EQ(run({"--label", "nightly build", "--context", "build=42", "--context", "cc=gcc 12.2",
                   "--json", "run.json"}),
              exit_success)
        << errors;
    EXPECT_EQ(notes(), (Strings{" Label: nightly build", " Context: build=42, cc=gcc 12.2",
                                " Verdict: valid"}));
    const nlohmann::json document = nlohmann::json::parse(read_file("run.json"));
    EXPECT_EQ(document["label"], "nightly build");
    // Comparing the dumped text also checks the types: 42 stays the string "42" and is not turned
    // into a number.
    EXPECT_EQ(document["user_context"].dump(), R"({"build":"42","cc":"gcc 12.2"})");

    const struct {
        std::vector<const char*> arguments;
        const char* message;
    } refused[] = {
        {{"--label", "two\nlines"}, "--label: a label is one line of text"},
        {{"--label", "tab\there"}, "--label: a label is one line of text"},
        {{"--label", "\x1b[31mred"}, "--label: a label is one line of text"},
        {{"--context", "novalue"}, "--context: novalue is not KEY=VALUE"},
        {{"--context", "=x"}, "--context: =x is not KEY=VALUE"},
        {{"--context", "a b=1"}, "the key a b holds more than letters"},
        {{"--context", "k=line\r\nbreak"}, "a context value is one line of text"},
        {{"--context", "k=1", "--context", "k=2"}, "the key k is given more than once"},
        {{"--label", "a", "--label", "b"}, "--label is given more than once"},
    };
    for (const auto& c : refused) {
        fresh();
        EXPECT_EQ(run(c.arguments), exit_usage);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // Exactly one line break means the message stays on one line even when the refused
        // argument holds line breaks itself.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    // Both sides of the limit: a label of longest_label characters is accepted, one character more
    // is refused.
    std::string longest(longest_label, 'x');
    std::string longer(longest_label + 1, 'x');
    fresh();
    EXPECT_EQ(run({"--no-results", "--label", longest.c_str()}), exit_success);
    EXPECT_EQ(run({"--no-results", "--label", longer.c_str()}), exit_usage);
}

// One CPU of four made slow by the stand-in loops: it alone is flagged, and
// each CPU's own self-check is kept, a wrong result on another one too.
TEST_F(JudgedRun, EachCpuFindsTheSlowCpu)
{
    fake_threads.cpu_count = 4;
    for (int k = 0; k < 4; ++k) {
        // The CPU numbers differ from the positions 0 to 3, so code that mixes up the two fails
        // here.
        fake_threads.cpus[k] = k + 2;             // CPUs 2 to 5
        fake_loops.seconds_on_cpu[k + 2] = 10.0;  // 40 MWIPS
    }
    // The ratings are 40, 40, 20 and 42.105, so the median of the four is 40, the mean of the
    // middle two. CPU 4 stands at 50 % of it and CPU 5 at 105.3 %.
    fake_loops.seconds_on_cpu[4] = 20.0;  // 20 MWIPS: half the median
    fake_loops.seconds_on_cpu[5] = 9.5;   // the fastest
    // The wrong result is put on a CPU of normal speed, which shows that the speed flag and the
    // self-check do not depend on each other.
    fake_loops.wrong_cpu = 3;
    fake_loops.wrong_test = 5;
    ASSERT_EQ(run({"--each-cpu", "--json", "run.json"}), exit_wrong_result) << errors;

    EXPECT_NE(console.find("Each CPU in turn, one thread pinned: 4 CPUs, median 40.000 MWIPS\n"),
              std::string::npos)
        << console;
    for (const char* line :
         {"     2       40.000    100.0 %     10.000  as expected  \n",
          "     3       40.000    100.0 %     10.000  differed     results differed\n",
          "     4       20.000     50.0 %     20.000  as expected  slowest, more than 10 % below "
          "the median\n",
          "     5       42.105    105.3 %      9.500  as expected  fastest\n"})
        EXPECT_NE(console.find(line), std::string::npos) << line << console;

    // A report per CPU, each naming its CPU.
    const std::string report = read_file("Whets.txt");
    for (int k = 0; k < 4; ++k) {
        // The CPU's number and its place in the turn are separate figures: the first report says
        // CPU 2 and "1 of 4".
        const std::string note = " CPU: " + std::to_string(k + 2) + ", pinned (each CPU in turn, " +
                                 std::to_string(k + 1) + " of 4)";
        EXPECT_NE(report.find(note + "\r\n"), std::string::npos) << note;
    }

    const nlohmann::json document = nlohmann::json::parse(read_file("run.json"));
    const nlohmann::json& cpus = document["each_cpu"]["cpus"];
    ASSERT_EQ(cpus.size(), 4u);
    // Gathering all flagged CPUs, rather than looking at the expected one, also proves that no
    // other CPU is flagged.
    std::vector<int> below, checks_failed;
    for (const auto& cpu : cpus) {
        if (cpu["below_median"].get<bool>()) below.push_back(cpu["cpu"]);
        if (!cpu["self_check"]["pass"].get<bool>()) checks_failed.push_back(cpu["cpu"]);
    }
    EXPECT_EQ(below, std::vector<int>{4});
    EXPECT_EQ(checks_failed, std::vector<int>{3});
    EXPECT_EQ(document["each_cpu"]["median_mwips"], 40.0);
    EXPECT_EQ(document["runs"].size(), 4u);
    // Runs are kept in the order of the turn, so index 2 is the third CPU, number 4.
    EXPECT_EQ(document["runs"][2]["cpu"], 4);
}

// Two refusals come from the combination of options and end as usage errors; the third arises
// during the session, when a CPU cannot be pinned, and ends as a failure.
TEST_F(JudgedRun, EachCpuRefusesWhatItCannotDo)
{
    EXPECT_EQ(run({"--each-cpu", "--threads", "2"}), exit_usage);
    EXPECT_EQ(run({"--each-cpu", "--repeat", "2"}), exit_usage);
    // Sees the message of the --repeat run alone, as run() has replaced the one before.
    EXPECT_NE(errors.find("--each-cpu cannot be combined with --repeat"), std::string::npos);
    fake_threads.refused_cpu = 1;
    for (int cpu : {0, 1}) fake_loops.seconds_on_cpu[cpu] = 10.0;
    EXPECT_EQ(run({"--each-cpu"}), exit_failed);
    EXPECT_NE(errors.find("--each-cpu: cannot pin to CPU 1"), std::string::npos) << errors;
    // CPU 0 may have left a report before the pinning failed, so the file may exist; it must not
    // hold a report for CPU 1. The first test keeps read_file from being asked for a file that is
    // not there.
    EXPECT_FALSE(std::filesystem::exists("Whets.txt") &&
                 read_file("Whets.txt").find(" CPU: 1,") != std::string::npos);
}

}  // namespace
