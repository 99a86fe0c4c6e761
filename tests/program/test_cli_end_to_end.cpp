// The shipped program with options, in a scratch directory: bad input
// refused before anything is run, outputs that cannot be written, and one
// short real run whose JSON document is read back against its console and
// its report.
#include "json_checks.h"
#include "test_support.h"

#include <vector>

namespace {

// What a finished command left behind: its exit status, or -1 when it did not exit normally, and
// the full text of both streams.
struct Outcome {
    int status;
    std::string out, err;
};

// The tests use relative names for the program's outputs and for their own captures, so they
// depend on the scratch directory being the current one. run() clears its captures away, which
// lets entries() count just what the test and the program left there.
class CliEndToEnd : public ScratchDirectory {
protected:
    Outcome run(const std::string& arguments)
    {
        // The line goes through the shell, so `arguments` is split and expanded there. Standard
        // input is empty, so the program cannot sit waiting for a key.
        const std::string command =
            whetstone_program() + " " + arguments + " >out.txt 2>err.txt </dev/null";
        // std::system gives a wait status, not an exit code; it has to be unpacked before it can
        // be compared with 1 or 2.
        const int raw = std::system(command.c_str());
        Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file("out.txt"),
                        read_file("err.txt")};
        // Both files are read by now. Left in place, they would add two to every count by
        // entries().
        std::filesystem::remove("out.txt");
        std::filesystem::remove("err.txt");
        return outcome;
    }

    int entries()
    {
        int count = 0;
        // The cast to void uses the loop variable, which would otherwise draw an unused-variable
        // warning.
        for (const auto& entry : std::filesystem::directory_iterator(".")) count += 1, (void)entry;
        return count;
    }
};

// Each case starts from a results file with earlier content. The same bytes afterwards, and no
// second entry in the directory, show that the refusal came before an output was opened or a
// temporary file made.
TEST_F(CliEndToEnd, BadInputIsRefusedWithOneLineAndStatusTwoAndNothingRun)
{
    // The messages stand here without their common ending, the pointer to --help, which the
    // comparison adds.
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--repeat 0",
         "whetstone: --repeat: 0 is not a whole number of runs from 1 to 1000, or auto"},
        {"--repeat -1",
         "whetstone: --repeat: -1 is not a whole number of runs from 1 to 1000, or auto"},
        {"--repeat 1e9",
         "whetstone: --repeat: 1e9 is not a whole number of runs from 1 to 1000, or auto"},
        {"--repeat abc",
         "whetstone: --repeat: abc is not a whole number of runs from 1 to 1000, or auto"},
        {"--seconds 0", "whetstone: --seconds: 0 is not a number of seconds from 0.5 to 3600"},
        {"--seconds nan", "whetstone: --seconds: nan is not a number of seconds from 0.5 to 3600"},
        {"--seconds inf", "whetstone: --seconds: inf is not a number of seconds from 0.5 to 3600"},
        {"--json same.txt --results same.txt",
         "whetstone: --json names the results file itself, same.txt"},
        {"--openmetrics m.prom --json m.prom",
         "whetstone: --openmetrics and --json name one file, m.prom"},
        {"--no-results --google-benchmark - --json -",
         "whetstone: --google-benchmark and --json name one file, -"},
        {"--openmetrics Whets.txt",
         "whetstone: --openmetrics and --results name one file, Whets.txt"},
        {"--results r.txt --no-results",
         "whetstone: --results cannot be combined with --no-results"},
        {"--frobnicate", "whetstone: unknown option --frobnicate"},
        {"--color sometimes", "whetstone: --color: sometimes is not auto, always or never"},
        {"--warmup 101", "whetstone: --warmup: 101 is not a whole number of runs from 0 to 100"},
        {"--repeat 5 --target-ci 2", "whetstone: --target-ci needs --repeat auto"},
        {"--repeat auto --max-repeat 4",
         "whetstone: --max-repeat: 4 is not a whole number of runs from 5 to 1000"},
        {"--repeat auto --target-ci 0",
         "whetstone: --target-ci: 0 is not a percentage above 0, at most 50"},
        {"--target-ci 2", "whetstone: --target-ci needs --repeat auto"},
        {"--max-repeat 9", "whetstone: --max-repeat needs --repeat auto"},
        {"--json-format google-benchmark", "whetstone: --json-format needs --json"},
        {"--json a.json --json-format xml",
         "whetstone: --json-format: xml is not whetstone or google-benchmark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Written anew for each case, so that one case that damages the file does not fail those
        // after it.
        write_file("Whets.txt", "earlier\r\n");
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        // Compared whole, not searched: a second line of complaint would fail here.
        EXPECT_EQ(outcome.err, std::string(c.message) + " (see whetstone --help)\n");
        EXPECT_EQ(read_file("Whets.txt"), "earlier\r\n");
        EXPECT_EQ(entries(), 1);
    }
}

// An output that cannot be written ends with status 1, where a bad option ends with 2. The options
// here are well formed; it is the file system that refuses them.
TEST_F(CliEndToEnd, OutputsThatCannotBeWrittenStopBeforeMeasuring)
{
    // A directory cannot be opened for writing even by root, so this case fails as wanted whoever
    // runs the tests, which a read-only file would not ensure.
    std::filesystem::create_directory("dir");
    write_file("Whets.txt", "earlier\r\n");
    Outcome outcome = run("--json dir");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "whetstone: cannot write JSON file dir: it is a directory\n");
    outcome = run("--json missing/run.json");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "whetstone: cannot write JSON file missing/run.json: No such file or directory\n");
    outcome = run("--openmetrics missing/m.prom");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "whetstone: cannot write --openmetrics file missing/m.prom: No such file or "
              "directory\n");
    // The JSON name is good here and the results name is not, so the count of entries below also
    // shows that the failure leaves no run.json behind.
    outcome = run("--results dir --json run.json");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "whetstone: cannot open results file dir: Is a directory\n");
    EXPECT_EQ(read_file("Whets.txt"), "earlier\r\n");
    EXPECT_EQ(entries(), 2);  // Whets.txt and dir: no JSON file, no temporary
}

TEST_F(CliEndToEnd, HelpAndVersion)
{
    Outcome outcome = run("--help");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("--repeat N"), std::string::npos);
    outcome = run("--version");
    EXPECT_EQ(outcome.status, 0);
    // rfind from position 0 can match only at the very start, so this tests a prefix; the minor
    // version is left open.
    EXPECT_EQ(outcome.out.rfind("whetstone 1.", 0), 0u);
    EXPECT_EQ(entries(), 0);
}

// About two seconds of real measuring: calibration and two runs of half a
// second. Standard error is a terminal (script(1) gives it one, of 24 rows),
// so progress shows there; standard output goes to a file.
TEST_F(CliEndToEnd, ShortRealRunWritesAJsonDocumentThatMatchesConsoleAndReport)
{
    // The inner redirection, within the quotes, takes standard output away from the terminal, so
    // terminal.txt records standard error alone. The outer ones silence script itself, and its -e
    // hands on the program's exit status for the check below.
    const std::string command =
        "script -qec \"stty rows 24 cols 80; TERM=vt100 " + whetstone_program() +
        " --repeat 2 --seconds 0.5 --json run.json --results r.txt >out.txt\" "
        "terminal.txt </dev/null >/dev/null 2>&1";
    ASSERT_TRUE(run_ended_well(std::system(command.c_str()))) << read_file("terminal.txt");
    // The status is already checked above, so 0 is just filled in; the terminal's record takes the
    // place of standard error.
    const Outcome outcome{0, read_file("out.txt"), read_file("terminal.txt")};
    // The time left first, then where the session stands.
    EXPECT_NE(outcome.err.find(" s left, run 1 of 2"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(" s left, run 2 of 2"), std::string::npos) << outcome.err;
    // Progress and its escape sequences belong to the terminal. Either one in out.txt would spoil
    // a saved console text.
    EXPECT_EQ(outcome.out.find("whetstone:"), std::string::npos);
    EXPECT_EQ(outcome.out.find('\033'), std::string::npos);
    EXPECT_NE(
        outcome.out.find("\n2 reports appended to r.txt\nJSON document written to run.json\n"),
        std::string::npos);
    const nlohmann::json doc = nlohmann::json::parse(read_file("run.json"));
    // The last argument lists the settings lines to expect: half a second per run departs from the
    // standard 10.
    expect_document_matches(doc, outcome.out, read_file("r.txt"),
                            {" Non-standard target time: 0.5 seconds per run, not 10"});
    EXPECT_EQ(doc["settings"]["repeat"], 2);
    EXPECT_EQ(doc["settings"]["target_seconds"], 0.5);
    for (const auto& run_doc : doc["runs"]) {
        // Under an emulator test 5 alone may be named (test_support.h).
        const nlohmann::json& lines = run_doc["self_check"]["lines"];
        // Stops the test on a wrong count, because lines[0] is read next and must exist.
        ASSERT_EQ(lines.size(), 1u) << lines;
        const std::string line = lines[0].get<std::string>();
        EXPECT_TRUE(is_own_results_self_check(line));
        EXPECT_EQ(run_doc["self_check"]["pass"], line == " Numeric results were as expected");
        // Compared as text, so a change in the last printed digit or in the number of digits fails
        // too.
        EXPECT_EQ(run_doc["loops"][0]["result_text"], "-1.12398255667391900");
    }
    ASSERT_TRUE(doc.contains("statistics"));
    // With two runs the minimum is simply the smaller one, and it must come back from the JSON as
    // exactly the same double.
    const double low =
        std::min(doc["runs"][0]["mwips"].get<double>(), doc["runs"][1]["mwips"].get<double>());
    EXPECT_EQ(doc["statistics"]["mwips"]["min"], low);
    // Padded as the table prints it: 1234.5 becomes "   1234.500", eleven characters wide.
    char min_text[32];
    std::snprintf(min_text, sizeof min_text, "%11.3f", low);
    // The searches below start at this heading, so that the same figure in a run's own output
    // further up cannot satisfy them.
    const size_t table = outcome.out.find("Statistics of 2 runs");
    ASSERT_NE(table, std::string::npos);
    EXPECT_NE(outcome.out.find(std::string("\nMWIPS   "), table), std::string::npos);
    EXPECT_NE(outcome.out.find(min_text, table), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("Whets.txt"));
}

// The JSON document on standard output, read by a program of its own through
// a pipe: standard output carries the document alone, and the console text
// goes to standard error.
TEST_F(CliEndToEnd, JsonOnStandardOutputIsAloneThereThroughAPipe)
{
    // Without pipefail the pipeline's status would be that of json.tool alone, and a failing
    // benchmark could go unnoticed. It is set through bash because the plain shell behind
    // std::system may not know the option.
    const std::string command = "bash -o pipefail -c \"" + whetstone_program() +
                                " --json - --seconds 0.5 --no-results 2>console.txt </dev/null"
                                " | python3 -m json.tool >tool.txt\"";
    ASSERT_TRUE(run_ended_well(std::system(command.c_str()))) << read_file("console.txt");
    const std::string tool = read_file("tool.txt");
    // Nothing may stand before the document: json.tool rejects input with other text around it.
    EXPECT_EQ(tool.rfind("{\n", 0), 0u) << tool.substr(0, 200);
    const nlohmann::json doc = nlohmann::json::parse(tool);
    ASSERT_EQ(doc["runs"].size(), 1u);
    EXPECT_GT(doc["runs"][0]["mwips"].get<double>(), 0);
    const std::string console = read_file("console.txt");
    EXPECT_NE(console.find("MWIPS"), std::string::npos) << console;
    // The dash must be taken as standard output, not as the name of a file.
    EXPECT_FALSE(std::filesystem::exists("-"));
}

// --quiet: nothing on either stream of a good run, the JSON file written.
// --repeat auto: a warm-up run that is not reported, then runs until the
// median MWIPS is stable; a loose target stops at the first 95 % interval
// (6 runs) unless the machine is wildly unsteady, and never beyond the most.
TEST_F(CliEndToEnd, RepeatAutoStopsWhenStableOrAtTheMost)
{
    const Outcome outcome =
        run("--repeat auto --target-ci 50 --max-repeat 8 --seconds 0.5 --json run.json");
    ASSERT_TRUE(exit_status_well(outcome.status)) << outcome.err;
    EXPECT_NE(outcome.out.find("Warm-up run, not reported:"), std::string::npos);
    const auto doc = nlohmann::json::parse(read_file("run.json"));
    const auto& until = doc["repeat_auto"];
    const size_t runs = doc["runs"].size();
    EXPECT_GE(runs, 6u);
    EXPECT_LE(runs, 8u);
    EXPECT_EQ(until["runs"], runs);
    EXPECT_EQ(until["max_repeat"], 8);
    // Below the most of 8, stability is the one reason to stop. At 8 either reason can hold, so
    // the value is compared with itself and passes.
    EXPECT_EQ(until["stopped"], runs < 8 ? "stable" : until["stopped"]);
    // The line goes on under its start within 80 columns.
    std::string unwrapped = outcome.out;
    // Joins a wrapped line again: a line break and two blanks become one blank, so "after 6\n
    // runs" reads "after 6 runs". Each pass removes a line break, so the loop ends.
    for (size_t at; (at = unwrapped.find("\n  ")) != std::string::npos;)
        unwrapped.replace(at, 3, " ");
    EXPECT_NE(unwrapped.find("--repeat auto stopped after " + until["text"].get<std::string>()),
              std::string::npos)
        << outcome.out;
    const size_t stop_line = outcome.out.find("--repeat auto stopped after ");
    // Measured in the text as printed, not the joined one, up to the first line break; 79 leaves
    // the last of 80 columns free.
    EXPECT_LE(outcome.out.find('\n', stop_line) - stop_line, 79u) << outcome.out;
    // Every reported run, and only those, has its report.
    const std::string reports = read_file("Whets.txt");
    size_t headers = 0;
    // Counts the reports by their title. A report written for the warm-up run would make the count
    // one more than the runs in the JSON document.
    for (size_t at = reports.find(" Whetstone "); at != std::string::npos;
         at = reports.find(" Whetstone ", at + 1))
        ++headers;
    EXPECT_EQ(headers, runs);
}

// The JSON document is the proof that a run took place; without it, a program that did nothing
// would pass as quiet.
TEST_F(CliEndToEnd, QuietRunPrintsNothing)
{
    const Outcome outcome = run("--quiet --seconds 0.5 --no-results --json run.json");
    EXPECT_TRUE(exit_status_well(outcome.status)) << outcome.status;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(nlohmann::json::parse(read_file("run.json"))["runs"].size(), 1u);
}

}  // namespace
