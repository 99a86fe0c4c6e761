// The command line: what each option sets, and bad input refused with one
// line that names the option and exit status 2.
#include "cli/options.h"
#include "loops/extended_kernels.h"
#include "session/cluster_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace whetstone;

namespace {

// What one call of parse_options left behind: its verdict, the record it filled and the text it
// printed. Status is empty when the command goes on, 0 once help or the version has been shown,
// and 2 after a refusal.
struct Parsed {
    std::optional<int> status;  // none: the command goes on
    Options options;
    std::string out, err;
};

// Runs parse_options on a made-up command line inside this process, so nothing here starts the
// program itself. The words are taken by value because the program's name is put in front of them.
Parsed parse(std::vector<std::string> arguments)
{
    // The name has to go in before any pointer is taken: inserting at the front moves every string
    // and may reallocate the vector, which would leave earlier c_str() pointers dangling.
    arguments.insert(arguments.begin(), "whetstone");
    // These pointers borrow from `arguments`, which must stay unchanged until the call returns.
    // Unlike the argv of main, the array has no null pointer at its end, so the count passed along
    // is its only limit.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    Parsed parsed;
    // GoogleTest allows one capture per stream at a time, so each one started here must be fetched
    // before the next parse; fetching also gives the stream back.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The record starts from its defaults on every call, so a test can also check what an option
    // that was not given is left at.
    parsed.status = parse_options(static_cast<int>(argv.size()), argv.data(), parsed.options);
    parsed.err = testing::internal::GetCapturedStderr();
    parsed.out = testing::internal::GetCapturedStdout();
    return parsed;
}

// Refused with exit status 2 and one line that starts with the program's name
// and holds `named`; nothing on standard output.
void expect_refused(const std::vector<std::string>& arguments, const char* named)
{
    const Parsed p = parse(arguments);
    // The trace adds the arguments and the message they got to any failure below, since a failing
    // line alone would not tell which row of a table it came from.
    SCOPED_TRACE(testing::PrintToString(arguments) + " -> " + p.err);
    // An empty optional is unequal to 2, so a command that is wrongly let through fails here as
    // well as one with another exit status.
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1);
    // rfind from position 0 can match only at the very start, which makes this a test of the
    // prefix. The colon right after the name matters: a subcommand's refusal starts with
    // "whetstone compare: " or "whetstone ab: " and would fail here.
    EXPECT_EQ(p.err.rfind("whetstone: ", 0), 0u);
    EXPECT_NE(p.err.find(named), std::string::npos);
}

// Good values arrive in the record in both spellings, "--name value" and "--name=value", with the
// limits themselves included. The numbers of seconds used, such as 2.5 and 0.5, are exact in
// binary, so comparing them with EXPECT_EQ needs no tolerance.
TEST(Options, ValuesReachTheRecord)
{
    Parsed p =
        parse({"--repeat", "5", "--seconds", "2.5", "--results", "lab.txt", "--json", "r.json"});
    EXPECT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.options.repeat, 5);
    EXPECT_EQ(p.options.seconds, 2.5);
    EXPECT_EQ(p.options.results_file, "lab.txt");
    EXPECT_FALSE(p.options.no_results);
    EXPECT_EQ(p.options.json_file, "r.json");
    // Joining the two streams checks in one go that an accepted command line prints nothing on
    // either.
    EXPECT_EQ(p.out + p.err, "");

    // These are the lowest number of seconds and the highest number of runs allowed; the table of
    // bad input holds their neighbours 0.49 and 1001.
    p = parse({"--no-results", "--seconds=0.5", "--repeat=1000"});
    EXPECT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_TRUE(p.options.no_results);
    EXPECT_EQ(p.options.seconds, 0.5);
    EXPECT_EQ(p.options.repeat, 1000);
    EXPECT_EQ(p.options.json_file, "");

    // The upper limit of seconds, given alone, so that the lines below see the defaults of the
    // others: one run, and results in Whets.txt.
    p = parse({"--seconds", "3600"});
    EXPECT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.options.seconds, 3600);
    EXPECT_EQ(p.options.repeat, 1);
    EXPECT_EQ(p.options.results_file, "Whets.txt");
}

// Values just outside a range, text that is not a plain number, missing and empty values, repeated
// options and options that clash all end the same way.
TEST(Options, BadInputIsOneLineNamingTheOptionAndStatusTwo)
{
    // Where only the option is named, the rest of the wording is free to change. The number of
    // twenty nines is too big for a 64-bit integer, so it must be refused rather than wrap round
    // to some value within the range. Two outputs going to one file are refused by the file's
    // name.
    const struct {
        std::vector<std::string> arguments;
        const char* named;  // what the message must name
    } cases[] = {
        {{"--repeat", "0"}, "--repeat"},
        {{"--repeat", "-1"}, "--repeat"},
        {{"--repeat", "1e9"}, "--repeat"},
        {{"--repeat", "abc"}, "--repeat"},
        {{"--repeat", "1001"}, "--repeat"},
        {{"--repeat", "2.5"}, "--repeat"},
        {{"--repeat", "99999999999999999999"}, "--repeat"},
        {{"--repeat"}, "--repeat needs a value"},
        {{"--repeat", "2", "--repeat", "3"}, "--repeat is given more than once"},
        {{"--seconds", "2", "--json"}, "--json needs a value"},
        {{"--seconds", "0"}, "--seconds"},
        {{"--seconds", "nan"}, "--seconds"},
        {{"--seconds", "inf"}, "--seconds"},
        {{"--seconds", "-inf"}, "--seconds"},
        {{"--seconds", "0.49"}, "--seconds"},
        {{"--seconds", "3600.5"}, "--seconds"},
        {{"--seconds", "10s"}, "--seconds"},
        {{"--seconds", ""}, "--seconds"},
        {{"--results", ""}, "--results"},
        {{"--json", ""}, "--json"},
        {{"--results", "a.txt", "--no-results"}, "--no-results"},
        {{"--json", "same.txt", "--results", "same.txt"}, "same.txt"},
        {{"--json", "Whets.txt"}, "--json"},  // the default results file
        {{"--bogus"}, "--bogus"},
        {{"stray"}, "stray"},
    };
    for (const auto& c : cases) expect_refused(c.arguments, c.named);
}

// --mpi and --slow: refused with one line where they cannot run; a build
// without MPI neither shows them nor runs them, and says how to get one.
TEST(Options, ClusterOptionsRefusedWhereTheyCannotRun)
{
    // A named type, because two tables share it. Both are compiled in every build, and which one
    // is used is decided when the test runs.
    struct Case {
        std::vector<std::string> arguments;
        const char* named;
    };
    // With MPI present the refusals are about range and combination: --slow needs --mpi beside it,
    // and 101 lies just past the upper limit of 100.
    const Case with_mpi[] = {
        {{"--slow", "5"}, "--slow needs --mpi"},
        {{"--mpi", "--slow", "101"}, "--slow: 101 is not a number of percent from 0 to 100"},
        {{"--mpi", "--slow", "-1"}, "--slow"},
        {{"--mpi", "--slow", "1e1"}, "--slow"},
        {{"--mpi", "--threads", "all"}, "--threads cannot be combined with --mpi"},
        {{"--mpi", "--repeat", "2"}, "--repeat cannot be combined with --mpi"},
        {{"--mpi", "--slow", "abc"}, "--slow"},
    };
    // Without MPI the missing support is what gets reported, even where another complaint would
    // fit: --slow alone is not told that it needs --mpi, and with both given --mpi is the one
    // named.
    const Case without_mpi[] = {
        {{"--mpi"}, "--mpi: this build has no MPI; `make mpi` builds one"},
        {{"--seconds", "1", "--mpi", "--slow", "20"}, "--mpi: this build has no MPI"},
        {{"--slow", "5"}, "--slow: this build has no MPI"},
        {{"--slow=5"}, "--slow: this build has no MPI"},
    };
    if (cluster_runs_available()) {
        for (const auto& c : with_mpi) expect_refused(c.arguments, c.named);
    } else {
        for (const auto& c : without_mpi) expect_refused(c.arguments, c.named);
    }
    const Parsed help = parse({"--help"});
    // Comparing two truth values checks both directions: the option must appear in the help of a
    // build that has it and be absent from the help of one that does not.
    EXPECT_EQ(help.out.find("--mpi") != std::string::npos, cluster_runs_available());
    EXPECT_EQ(help.out.find("--slow") != std::string::npos, cluster_runs_available());
    if (cluster_runs_available()) {
        // A percentage may have a fraction, unlike the number of runs, for which 2.5 is refused.
        const Parsed p = parse({"--mpi", "--slow", "25.5", "--seconds", "0.5"});
        EXPECT_EQ(p.status, std::nullopt) << p.err;
        EXPECT_TRUE(p.options.mpi);
        EXPECT_EQ(p.options.slow_percent, 25.5);
    }
}

// Numbers are read one way: decimal digits, leading zeros changing nothing.
TEST(Options, NumbersAreDecimalWithLeadingZerosAllowed)
{
    // Read as octal, 010 would be 8; the expected 10 shows that a leading zero does not change the
    // base.
    Parsed p = parse({"--repeat", "010", "--seconds", "010.5"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.options.repeat, 10);
    EXPECT_EQ(p.options.seconds, 10.5);
    // 08 is not a valid octal number, so a reader that guesses the base from the prefix would stop
    // at the 8. The fraction .5 needs no digit before its point.
    p = parse({"--repeat", "08", "--seconds", ".5"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.options.repeat, 8);
    EXPECT_EQ(p.options.seconds, 0.5);
    // The limit applies to the value and not to the number of digits: 0001000 is 1000 and passes,
    // while 0001001 is refused in the next test.
    p = parse({"--repeat=0001000"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.options.repeat, 1000);
    p = parse({"compare", "a.txt", "--baseline", "010"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.options.compare_options.baseline, 10);
}

// Each bad input, the whole message it gets and the exit status: the
// program's own words, with the subcommand's name, and every repeated option
// refused alike.
TEST(Options, BadNumbersAndRepeatsGetTheProgramsOwnWords)
{
    // The endings that several messages share. A full message is the program's or subcommand's
    // name, the option, the value exactly as typed (0000 keeps its zeros) and one of these
    // endings, which also points to the help of the command concerned.
    const std::string runs =
        " is not a whole number of runs from 1 to 1000, or auto (see whetstone --help)\n";
    const std::string seconds =
        " is not a number of seconds from 0.5 to 3600 (see whetstone --help)\n";
    const std::string twice = " is given more than once (see whetstone --help)\n";
    const std::string report = " is not a report number from 1 up (see whetstone compare --help)\n";
    const std::string compare_twice = " is given more than once (see whetstone compare --help)\n";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--repeat", "0x10"}, "whetstone: --repeat: 0x10" + runs},
        {{"--repeat", "0000"}, "whetstone: --repeat: 0000" + runs},
        {{"--repeat", "+5"}, "whetstone: --repeat: +5" + runs},
        {{"--repeat", "0001001"}, "whetstone: --repeat: 0001001" + runs},
        {{"--seconds", "0x1p0"}, "whetstone: --seconds: 0x1p0" + seconds},
        {{"--seconds", "1e1"}, "whetstone: --seconds: 1e1" + seconds},
        {{"--seconds", "+1"}, "whetstone: --seconds: +1" + seconds},
        {{"--seconds", "1..5"}, "whetstone: --seconds: 1..5" + seconds},
        {{"--seconds", "1,5"}, "whetstone: --seconds: 1,5" + seconds},
        {{"--seconds", "."}, "whetstone: --seconds: ." + seconds},
        {{"--seconds", "infinity"}, "whetstone: --seconds: infinity" + seconds},
        {{"--no-results", "--no-results"}, "whetstone: --no-results" + twice},
        {{"--quiet", "--quiet"}, "whetstone: --quiet" + twice},
        {{"--version", "--version"}, "whetstone: --version" + twice},
        {{"--json", "a.json", "--json", "b.json"}, "whetstone: --json" + twice},
        {{"--seconds", "1", "--seconds=1"}, "whetstone: --seconds" + twice},
        {{"compare", "a.txt", "--baseline", "0x1"}, "whetstone compare: --baseline: 0x1" + report},
        {{"compare", "a.txt", "--baseline", "0"}, "whetstone compare: --baseline: 0" + report},
        {{"compare", "a.txt", "--baseline", "1e3"}, "whetstone compare: --baseline: 1e3" + report},
        {{"compare", "a.txt", "--csv", "--csv"}, "whetstone compare: --csv" + compare_twice},
        {{"compare", "a.txt", "--plot", "a.svg", "--plot", "b.svg"},
         "whetstone compare: --plot" + compare_twice},
        {{"compare", "a.txt", "--baseline", "1", "--baseline", "2"},
         "whetstone compare: --baseline" + compare_twice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Parsed p = parse(c.arguments);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        // The whole text is compared, newline included, so any change of wording in the parser has
        // to be made here too.
        EXPECT_EQ(p.err, c.message);
    }
}

// The parser's own refusals in the program's words, and the short options.
TEST(Options, EveryRefusalSpeaksOneVoice)
{
    // Words that belong nowhere are listed together in one message, as x y. An option of the main
    // command is unknown after a subcommand: compare refuses --version, though the program itself
    // accepts it.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "whetstone: unknown option --bogus (see whetstone --help)\n"},
        {{"-x"}, "whetstone: unknown option -x (see whetstone --help)\n"},
        {{"x", "y"}, "whetstone: unexpected arguments x y (see whetstone --help)\n"},
        {{"--results", "a", "--no-results"},
         "whetstone: --results cannot be combined with --no-results (see whetstone --help)\n"},
        {{"--json-format", "google-benchmark"},
         "whetstone: --json-format needs --json (see whetstone --help)\n"},
        {{"compare"},
         "whetstone compare: needs at least one FILE to read (- for standard input) "
         "(see whetstone compare --help)\n"},
        {{"compare", "--bogus"},
         "whetstone compare: unknown option --bogus (see whetstone compare --help)\n"},
        {{"compare", "--version"},
         "whetstone compare: unknown option --version (see whetstone compare --help)\n"},
        {{"compare", "a.txt", "--csv", "--markdown"},
         "whetstone compare: --csv cannot be combined with --markdown (see whetstone compare "
         "--help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Parsed p = parse(c.arguments);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.err, c.message);
    }
    Parsed p = parse({"-q", "--seconds", "0.5"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_TRUE(p.options.quiet);
    // Showing the version ends the command with status 0, where -q above lets it go on with an
    // empty status.
    p = parse({"-V"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out.rfind(version_text(), 0), 0u);
    // Only acceptance is checked here; the values that compare reads from these options are not
    // looked at.
    p = parse({"compare", "a.json", "--fail-if-slower", "5", "--figure", "MWIPS"});
    EXPECT_EQ(p.status, std::nullopt) << p.err;
}

// Both helps fit an 80-column terminal, with no marks of the parser's own
// format (glued Needs/Excludes, REQUIRED, TEXT types).
TEST(Options, HelpFitsEightyColumns)
{
    // The vectors are spelled out because a range-for cannot deduce an element type from nested
    // braces.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"compare", "--help"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const Parsed p = parse(arguments);
        // Stops the test if no help was shown, since an empty output would pass the width check
        // without testing anything.
        ASSERT_EQ(p.status, 0);
        // getline drops the newline, so 80 is the width of the text alone. size() counts bytes, so
        // a character outside ASCII would count as more than one column.
        std::istringstream lines(p.out);
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
        for (const char* mark : {"Needs:", "Excludes:", "REQUIRED", "TEXT ...", "-h,--help"})
            EXPECT_EQ(p.out.find(mark), std::string::npos) << mark;
        // The program's own layout, with a space after the comma; the glued "-h,--help" is among
        // the marks refused just above.
        EXPECT_NE(p.out.find("  -h, --help "), std::string::npos);
    }
    EXPECT_NE(parse({"compare", "--help"}).out.find("Usage: whetstone compare [OPTIONS] FILE..."),
              std::string::npos);
}

// --help wins over every other error, and shows the subcommand's own help.
TEST(Options, HelpWinsOverEveryError)
{
    // Help comes before, after and in the short form next to a bad value, an unknown option, a
    // repeated one and a forbidden pair, so it must be found wherever it stands and before any
    // error is reported.
    const std::vector<std::string> cases[] = {
        {"--help", "--repeat", "0"},
        {"--repeat", "0", "--help"},
        {"--seconds", "0x1p0", "-h"},
        {"--bogus", "--help"},
        {"--no-results", "--no-results", "--help"},
        {"--results", "a", "--no-results", "--help"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const Parsed p = parse(arguments);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
        EXPECT_NE(p.out.find("--repeat N"), std::string::npos);
    }
    // The last row puts an option of the main command before the subcommand, and the help shown
    // must still be compare's.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"compare", "--baseline", "0", "--help"},
          std::vector<std::string>{"compare", "--help", "--csv", "--csv"},
          std::vector<std::string>{"--seconds=1", "compare", "--help"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const Parsed p = parse(arguments);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
        EXPECT_NE(p.out.find("--baseline K"), std::string::npos) << p.out;
        // The two help texts are told apart by an option each: --baseline K belongs to compare,
        // and --repeat N to the main command.
        EXPECT_EQ(p.out.find("--repeat N"), std::string::npos) << p.out;
    }
}

// Two outputs must not share a file even when their names are written differently, so comparing
// the two strings as typed would not be enough.
TEST(Options, SameFileThroughAnotherSpellingIsRefused)
{
    // Run in /tmp, for example, ./out/../w.txt and /tmp/w.txt both come to /tmp/w.txt. The test
    // does not create the directory out, so the match must not depend on its being there.
    const std::string here = std::filesystem::current_path().string();
    const Parsed p = parse({"--json", "./out/../w.txt", "--results", here + "/w.txt"});
    EXPECT_EQ(p.status, 2) << p.err;
    // With --no-results the JSON may take any name.
    EXPECT_EQ(parse({"--json", "Whets.txt", "--no-results"}).status, std::nullopt);
}

// Options that take a value are looked for together with its placeholder, so the help must show
// how each is written and not just its name.
TEST(Options, HelpShowsEveryOptionAndAnExample)
{
    const Parsed p = parse({"--help"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    for (const char* option :
         {"--repeat N", "--seconds S", "--results FILE", "--no-results", "--json FILE", "--version",
          "--help", "Examples:", "whetstone --repeat 5 --seconds 2"})
        EXPECT_NE(p.out.find(option), std::string::npos) << option;
}

// The version text has to come first and the machine's section right after it.
TEST(Options, VersionGivesTheBuildThenTheMachinesFingerprint)
{
    const Parsed p = parse({"--version"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out.rfind(version_text() + "\nThis machine:\n  host: ", 0), 0u) << p.out;
    // Each label is searched with the newline and indent before it, so it counts only at the start
    // of its own line and not inside another value.
    for (const char* fact :
         {"\n  os: ", "\n  kernel: ", "\n  cpu: ", "\n  cores: ", "\n  caches: ", "\n  memory: ",
          "\n  governor: ", "\n  boost: ", "\n  hypervisor: ", "\n  affinity: "})
        EXPECT_NE(p.out.find(fact), std::string::npos) << fact;
    // Ties the test to major version 1; raising that number means changing this line.
    EXPECT_EQ(p.out.rfind("whetstone 1.", 0), 0u) << p.out;
    for (const char* field : {"\ncompiler: ", "\nflags: ", "\ntarget: "})
        EXPECT_NE(p.out.find(field), std::string::npos) << p.out;
    // This flag keeps the compiler from fusing a multiplication and an addition into one operation
    // that rounds once instead of twice, which could change computed results. The version text
    // must show that the build used it.
    EXPECT_NE(p.out.find("-ffp-contract=off"), std::string::npos) << p.out;
    // How this build computes N5 and N8, as the loops were compiled.
#if WHET_X87
    const std::string extended = "x87";
#else
    // The preprocessor takes an undefined macro as 0, so this is also the name expected when
    // WHET_X87 is not defined at all.
    const std::string extended = "double-double";
#endif
    EXPECT_NE(p.out.find("\nextended precision (N5, N8): " + extended + "\n"), std::string::npos)
        << p.out;
}

}  // namespace

// --passes and --no-pause, and the ab subcommand's options: read into their
// records, bad values refused naming the option, ab's options for every run
// split off at its first "--".
TEST(Options, PassesAndTheAbCommand)
{
    // Passes follow the same number rule as runs: 0640 is 640, where octal would give 416.
    Parsed p = parse({"--passes", "0640", "--no-pause", "--seconds", "2"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.options.given_passes, 640);
    EXPECT_TRUE(p.options.no_pause);
    // The first "--" ends ab's own options and is dropped. Everything after it is kept in order
    // for the runs, including the second "--" and the x, which therefore does not count as a third
    // program.
    p = parse({"ab", "a", "b", "--rounds", "12", "--cpu", "3", "--order", "random", "--seed", "7",
               "--fail-if-slower", "2", "--", "--context", "k=v", "--", "x"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    ASSERT_TRUE(p.options.ab);
    // A reference into p, so it has to be used before p is assigned again; after that it would
    // show the next command's values. The later checks go through p for this reason.
    const AbOptions& ab = p.options.ab_options;
    EXPECT_EQ(ab.programs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ab.rounds, 12);
    EXPECT_EQ(ab.cpu, 3);
    EXPECT_EQ(ab.order, RoundOrder::random);
    EXPECT_TRUE(ab.seed_given);
    EXPECT_EQ(ab.seed, 7u);
    EXPECT_EQ(ab.fail_if_slower_pct, 2);
    EXPECT_EQ(ab.seconds, default_ab_seconds);
    EXPECT_EQ(ab.child_options, (std::vector<std::string>{"--context", "k=v", "--", "x"}));
    // Each --side-option takes one value: the next word is a program again.
    p = parse({"ab", "a", "--side-option", "B=--context", "b", "--side-option=b=k=v"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.options.ab_options.programs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.options.ab_options.side_options,
              (std::vector<std::string>{"B=--context", "b=k=v"}));
    p = parse({"ab", "a", "b"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.options.ab_options.rounds, default_ab_rounds);
    // -1 stands for no CPU given on the command line, a value that no real CPU number can have.
    EXPECT_EQ(p.options.ab_options.cpu, -1);
    EXPECT_EQ(p.options.ab_options.order, RoundOrder::alternate);

    struct Case {
        std::vector<std::string> arguments;
        const char* named;
    };
    // The last row depends on the build: with MPI the clash is blamed on --passes, without it
    // --mpi itself is refused first.
    const Case cases[] = {
        {{"--passes", "0"}, "--passes: 0 is not a whole number of passes from 1 to 10000000"},
        {{"--passes", "1e3"}, "--passes"},
        {{"--passes", "10000001"}, "--passes"},
        {{"--mpi", "--passes", "5"}, cluster_runs_available() ? "--passes" : "--mpi"},
    };
    for (const auto& c : cases) expect_refused(c.arguments, c.named);
    // ab's own, in its own name.
    const Case ab_cases[] = {
        {{"ab", "a"}, "whetstone ab: needs from 2 to 8 PROGRAMs"},
        {{"ab"}, "whetstone ab: needs from 2 to 8 PROGRAMs"},
        {{"ab", "a", "b", "--rounds", "1"}, "--rounds: 1 is not a whole number of rounds"},
        {{"ab", "a", "b", "--seconds", "0.1"}, "--seconds: 0.1 is not a number of seconds"},
        {{"ab", "a", "b", "--order", "abba"}, "--order: abba is not alternate or random"},
        {{"ab", "a", "b", "--seed", "3"}, "--seed goes with --order random"},
        {{"ab", "a", "b", "--fail-if-slower", "100"}, "--fail-if-slower"},
        {{"ab", "a", "b", "--csv", "--markdown"}, "--csv"},
        {{"--repeat", "2", "ab", "a", "b"}, "--repeat"},
    };
    // expect_refused cannot be used here, since it demands a message starting with "whetstone: ".
    // These must start with "whetstone ab: ", even when the option at fault is the main command's
    // --repeat placed before the subcommand.
    for (const auto& c : ab_cases) {
        const Parsed refused = parse(c.arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " -> " + refused.err);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err.rfind("whetstone ab: ", 0), 0u);
        EXPECT_NE(refused.err.find(c.named), std::string::npos);
    }
}

// The order of the sides in each round: alternating, or drawn from the seed
// the same way every time.
TEST(AbOrder, AlternatesOrIsDrawnFromTheSeed)
{
    // Alternating means that every second round runs backwards: with two sides 0 1, then 1 0, and
    // so on.
    const std::vector<std::vector<size_t>> two = round_orders(2, 4, RoundOrder::alternate, 0);
    EXPECT_EQ(two, (std::vector<std::vector<size_t>>{{0, 1}, {1, 0}, {0, 1}, {1, 0}}));
    // Three sides tell a reversal from a rotation: the second round is 2 1 0, not 1 2 0.
    const std::vector<std::vector<size_t>> three = round_orders(3, 2, RoundOrder::alternate, 0);
    EXPECT_EQ(three, (std::vector<std::vector<size_t>>{{0, 1, 2}, {2, 1, 0}}));
    // Three sides can be ordered in six ways, so over 40 rounds two different seeds are most
    // unlikely to draw the same sequence by chance; with only a few rounds the check against seed
    // 6 could fail by bad luck.
    const auto drawn = round_orders(3, 40, RoundOrder::random, 5);
    EXPECT_EQ(drawn, round_orders(3, 40, RoundOrder::random, 5));
    EXPECT_NE(drawn, round_orders(3, 40, RoundOrder::random, 6));
    // Sorting each drawn round must give 0, 1, 2 back, which proves that every side runs exactly
    // once per round, with none missing or doubled.
    for (const auto& round : drawn) {
        std::vector<size_t> sorted = round;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<size_t>{0, 1, 2}));
    }
    // From the CPUs listed the last one is taken, here 7, which is also the highest. An empty list
    // gives -1, the same value as when no CPU was given.
    EXPECT_EQ(default_ab_cpu({0, 1, 2, 7}), 7);
    EXPECT_EQ(default_ab_cpu({}), -1);
    // An option that ab sets is recognised with or without a value attached by an equals sign.
    // --context is not one of them, in line with its being passed on to the runs in the test
    // above.
    EXPECT_TRUE(set_by_ab("--json=x"));
    EXPECT_TRUE(set_by_ab("--passes"));
    EXPECT_FALSE(set_by_ab("--context"));
}
