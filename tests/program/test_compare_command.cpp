// `whetstone compare` as shipped: the files it cannot read, its messages and
// exit statuses, and that it changes no file.
#include "compare_support.h"
#include "test_support.h"

#include <sys/wait.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Whether `got` reads as `wanted`. On 32-bit x86 every double of the build
// passes through the x87 at extended precision, which can move the last
// printed digit of a bootstrap interval's end (0.8967 there, 0.8968 here):
// there, a number may differ from the wanted one by one unit of its last
// printed digit, and everything else must be the same.
bool reads_as(const std::string& got, const std::string& wanted)
{
#if defined(__i386__)
    std::regex number("[0-9]+\\.[0-9]+");
    auto numbers = [&number](const std::string& text, std::vector<std::string>& found) {
        found.assign(std::sregex_token_iterator(text.begin(), text.end(), number),
                     std::sregex_token_iterator());
        return std::regex_replace(text, number, "#");
    };
    std::vector<std::string> got_numbers, wanted_numbers;
    if (numbers(got, got_numbers) != numbers(wanted, wanted_numbers)) return false;
    for (size_t k = 0; k < got_numbers.size(); ++k) {
        const std::string& w = wanted_numbers[k];
        const double unit = std::pow(10.0, -double(w.size() - w.find('.') - 1));
        if (std::fabs(std::stod(got_numbers[k]) - std::stod(w)) > 1.5 * unit) return false;
    }
    return true;
#else
    return got == wanted;
#endif
}

// The line of `text` that starts with `start`, or "".
std::string line_starting(const std::string& text, const std::string& start)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class CompareCommand : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        ReportText other;
        other.date = "Mon Dec 14 08:00:00 2026";
        other.figures =
            "    573   6325   1836    822    607    377   48.8   26.6   1949   2633    394";
        write_file("good.txt", crlf(ReportText().text() + other.text()));
        write_file("empty.txt", "");
        write_file("notes.txt", "remember to rerun\nwith the fan on\n");
        const std::string report = crlf(ReportText().text());
        write_file("cut.txt", report.substr(0, report.find("   1147")));
        write_file("bad.json", "{\"schema\": \"whetstone-results\",\n \"runs\": [}\n");
        write_file("binary.bin", std::string("\x7f"
                                             "ELF\x02\x01\x01\x00\x00\n\x00\xff",
                                             13));
        fs::create_directory("folder");
    }

    Outcome run(const std::string& arguments)
    {
        const std::string command =
            whetstone_program() + " " + arguments + " >out.txt 2>err.txt </dev/null";
        const int raw = std::system(command.c_str());
        return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file("out.txt"),
                       read_file("err.txt")};
    }

    // Every file of the directory but the command's own output, with its
    // bytes and modification time.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot()
    {
        std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name == "out.txt" || name == "err.txt" || !entry.is_regular_file()) continue;
            files[name] = {read_file(entry.path()), fs::last_write_time(entry.path())};
        }
        return files;
    }
};

TEST_F(CompareCommand, BadFilesAreNamedAndTheOthersStillCompared)
{
    const struct {
        const char* file;
        int status;
        const char* message;
    } cases[] = {
        {"missing.txt", 1,
         "whetstone compare: cannot read missing.txt: No such file or directory\n"},
        {"folder", 1, "whetstone compare: cannot read folder: Is a directory\n"},
        {"empty.txt", 0, "whetstone compare: empty.txt: empty file, no reports\n"},
        {"notes.txt", 0,
         "whetstone compare: notes.txt:1: skipped lines 1-2: not a results file: no report in its "
         "2 lines\n"},
        {"cut.txt", 0,
         "whetstone compare: cut.txt:1: skipped lines 1-6: a report cut short before its summary "
         "figures\n"},
        {"binary.bin", 0,
         "whetstone compare: binary.bin:1: skipped lines 1-2: not a results file: no report in its "
         "2 lines\n"},
        {"bad.json", 0,
         "whetstone compare: bad.json:2: skipped: not a JSON document "
         "([json.exception.parse_error.101] "
         "parse error at line 2, column 11: syntax error while parsing value - unexpected '}'; "
         "expected '[', '{', or a literal)\n"},
    };
    for (const auto& c : cases) {
        const auto before = snapshot();
        // The bad file between two good ones: both good ones are compared.
        const Outcome outcome = run(std::string("compare good.txt ") + c.file + " good.txt");
        EXPECT_EQ(outcome.status, c.status) << c.file;
        EXPECT_EQ(outcome.err, c.message) << c.file;
        EXPECT_EQ(count_of(outcome.out, " good.txt:"), 4u) << c.file << "\n" << outcome.out;
        EXPECT_EQ(count_of(outcome.out, "ratio to #1"), 4u) << c.file;
        EXPECT_EQ(snapshot(), before) << c.file;
    }
}

TEST_F(CompareCommand, NothingToCompareAndBadOptions)
{
    const struct {
        const char* arguments;
        int status;
        const char* message_start;
    } cases[] = {
        {"compare missing.txt", 1,
         "whetstone compare: cannot read missing.txt: No such file or directory\n"
         "whetstone compare: no report to compare\n"},
        {"compare empty.txt notes.txt", 1,
         "whetstone compare: empty.txt: empty file, no reports\n"},
        {"compare good.txt --baseline 3", 2,
         "whetstone compare: --baseline 3: there are only 2 reports"},
        {"compare good.txt --baseline 0", 2,
         "whetstone compare: --baseline: 0 is not a report number from 1 up"},
        {"compare good.txt --baseline x", 2,
         "whetstone compare: --baseline: x is not a report number"},
        {"compare", 2, "whetstone compare: needs at least one FILE"},
        {"compare good.txt --plot good.txt", 2,
         "whetstone compare: --plot good.txt would overwrite a file being compared"},
        {"compare good.txt --plot ./good.txt", 2,
         "whetstone compare: --plot ./good.txt would overwrite"},
        {"compare good.txt --plot no/such/dir/chart.svg", 1,
         "whetstone compare: cannot write no/such/dir/chart.svg: "},
        {"compare good.txt --html ./good.txt", 2,
         "whetstone compare: --html ./good.txt would overwrite a file being compared"},
        {"compare good.txt --html no/such/dir/page.html", 1,
         "whetstone compare: cannot write no/such/dir/page.html: "},
        {"compare good.txt --plot - --html -", 2,
         "whetstone compare: --plot and --html cannot both write to standard output"},
        {"--repeat 2 compare good.txt", 2,
         "whetstone compare: compare cannot be combined with --repeat"},
        {"compare good.txt --seconds 2", 2, "whetstone compare: "},
    };
    for (const auto& c : cases) {
        const auto before = snapshot();
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments;
        EXPECT_EQ(outcome.err.substr(0, std::strlen(c.message_start)), c.message_start)
            << c.arguments << "\n"
            << outcome.err;
        EXPECT_EQ(snapshot(), before) << c.arguments;
        EXPECT_FALSE(fs::exists("Whets.txt")) << c.arguments;  // nothing was run
    }
}

// "-" is standard input, read once, in whichever encoding the file has.
TEST_F(CompareCommand, StandardInputAndChosenFigures)
{
    std::string utf16 = "\xFF\xFE";
    for (char c : read_file("good.txt")) utf16 += std::string(1, c) + '\0';
    write_file("utf16.txt", utf16);
    const struct {
        const char* arguments;
        int status;
        const char* out_part;
        const char* err;
    } cases[] = {
        {"compare - <good.txt", 0, " stdin:15\n", ""},
        {"compare good.txt - <utf16.txt", 0, " stdin:15\n", ""},
        {"compare - <empty.txt", 1, "",
         "whetstone compare: stdin: empty file, no reports\n"
         "whetstone compare: no report to compare\n"},
        {"compare - good.txt - <good.txt", 2, "",
         "whetstone compare: - (standard input) can be read only once (see whetstone compare "
         "--help)\n"},
        {"compare good.txt --figures if_mops,mwips", 0, "     If   MWIPS  Check", ""},
        {"compare good.txt --figures all", 0, "  Equal  Check", ""},
    };
    for (const auto& c : cases) {
        const std::string command = whetstone_program() + " " + c.arguments + " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.arguments;
        EXPECT_NE(read_file("out.txt").find(c.out_part), std::string::npos) << c.arguments << "\n"
                                                                            << read_file("out.txt");
        EXPECT_EQ(read_file("err.txt"), c.err) << c.arguments;
    }
    const Outcome bad = run("compare good.txt --figures mwips,n9");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.substr(0, 54), "whetstone compare: --figures: \"n9\" is not a figure (al");
}

TEST_F(CompareCommand, TableCsvAndPlotOfTheSameReports)
{
    const auto before = snapshot();
    const Outcome table = run("compare good.txt --baseline 2");
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.err, "");
    EXPECT_NE(
        table.out.find(
            "   ratio to #2                                             2.000   2.002   2.000"),
        std::string::npos)
        << table.out;

    const Outcome csv = run("compare good.txt --csv");
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(count_of(csv.out, "\n"), 5u);
    EXPECT_EQ(csv.out.substr(0, 21), "report,row,date,machi");

    const Outcome plain = run("compare good.txt");
    const Outcome plot = run("compare good.txt --plot chart.svg");
    EXPECT_EQ(plot.status, 0);
    EXPECT_EQ(plot.out, plain.out);
    const std::string svg = read_file("chart.svg");
    EXPECT_EQ(svg.substr(0, 5), "<?xml");
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // The page beside the same table; on standard output, the table goes to standard error.
    const Outcome page = run("compare good.txt --html page.html");
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.out, plain.out);
    const Outcome page_out = run("compare good.txt --html -");
    EXPECT_EQ(page_out.status, 0);
    EXPECT_EQ(page_out.out, read_file("page.html"));
    EXPECT_EQ(page_out.err, plain.out);
    // Only the chart and the page are new: no temporary file is left beside them.
    auto after = snapshot();
    EXPECT_EQ(after.erase("chart.svg"), 1u);
    EXPECT_EQ(after.erase("page.html"), 1u);
    EXPECT_EQ(after, before);
}

// Groups of repeated runs from stored JSON documents (tests/program/fixtures):
// base.json and same.json, six runs each of the same figures within 0.4 %;
// slower.json, six runs at 0.9 of base.json's. The gate's exit status both
// ways, and the options that go with it.
class CompareGroups : public CompareCommand {
protected:
    void SetUp() override
    {
        CompareCommand::SetUp();
        for (const char* name : {"base.json", "same.json", "slower.json"})
            fs::copy_file(fs::path(WHET_COMPARE_FIXTURES) / name, name);
        write_file("one.txt", ReportText().text());
        write_file("two.txt", ReportText().text());
        // Three copies of a report against three, Cos 97.6 against 99.6 and
        // MWIPS 3672 against 3300: wholly apart, but 3 against 3 can only
        // reach p = 0.1.
        ReportText faster_cos, slower_mwips;
        faster_cos.figures =
            "   1147  12651   3672   1645   1214    755   99.6   53.2   3899   5267    789";
        slower_mwips.figures =
            "   1147  12651   3300   1645   1214    755   97.6   53.2   3899   5267    789";
        write_file("three.txt",
                   crlf(ReportText().text() + ReportText().text() + ReportText().text()));
        write_file("three_cos.txt",
                   crlf(faster_cos.text() + faster_cos.text() + faster_cos.text()));
        write_file("three_slow.txt",
                   crlf(slower_mwips.text() + slower_mwips.text() + slower_mwips.text()));
        // A candidate that cannot be tested: empty, or a run without MWIPS.
        write_file("empty.json", "");
        std::string with_null = read_file("slower.json");
        const std::string first_mwips = "\"mwips\":3298.2";
        with_null.replace(with_null.find(first_mwips), first_mwips.size(), "\"mwips\":null");
        write_file("null.json", with_null);
    }
};

TEST_F(CompareGroups, FailIfSlowerExitsFourOnlyOnARealSlowdown)
{
    const struct {
        const char* arguments;
        int status;
        const char* message;  // standard error, whole
    } cases[] = {
        {"base.json slower.json --fail-if-slower 5", 4,
         "whetstone compare: slower.json: MWIPS slower than --fail-if-slower 5 allows: slower "
         "(p = 0.002), and the ratio's 95 % interval [0.8964, 0.9036] is below 0.9500\n"},
        {"base.json slower.json --fail-if-slower 5 --figure cos_mops", 4,
         "whetstone compare: slower.json: Cos MOPS slower than --fail-if-slower 5 allows: slower "
         "(p = 0.002), and the ratio's 95 % interval [0.8967, 0.9035] is below 0.9500\n"},
        {"base.json slower.json --fail-if-slower 12", 0,
         "whetstone compare: slower.json: MWIPS within --fail-if-slower 12: slower (p = 0.002), "
         "but the ratio's 95 % interval [0.8964, 0.9036] is not wholly below 0.8800\n"},
        {"slower.json base.json --fail-if-slower 5", 0,
         "whetstone compare: base.json: MWIPS within --fail-if-slower 5: faster (p = 0.002; the "
         "ratio's 95 % interval [1.1067, 1.1156])\n"},
        {"base.json same.json --fail-if-slower 0.1", 0,
         "whetstone compare: same.json: MWIPS within --fail-if-slower 0.1: no clear difference "
         "(p = 0.736; the ratio's 95 % interval [0.9975, 1.0045])\n"},
        // The baseline chosen among the groups: same.json against slower.json.
        {"base.json slower.json same.json --baseline 3 --fail-if-slower 5", 4,
         "whetstone compare: base.json: MWIPS within --fail-if-slower 5: no clear difference "
         "(p = 0.736; the ratio's 95 % interval [0.9955, 1.0030])\n"
         "whetstone compare: slower.json: MWIPS slower than --fail-if-slower 5 allows: slower "
         "(p = 0.002), and the ratio's 95 % interval [0.8960, 0.9023] is below 0.9500\n"},
        // One rule with the table: what it calls no clear difference never
        // fails. 3 against 3 (p = 0.1 at best), and a --threshold above the change.
        {"three.txt three_slow.txt --fail-if-slower 5", 0,
         "whetstone compare: three_slow.txt: MWIPS within --fail-if-slower 5: no clear difference "
         "(p = 0.100; the ratio's 95 % interval [0.8987, 0.8987])\n"},
        {"base.json slower.json --fail-if-slower 5 --threshold 50", 0,
         "whetstone compare: slower.json: MWIPS within --fail-if-slower 5: no clear difference "
         "(p = 0.002; the ratio's 95 % interval [0.8964, 0.9036])\n"},
        // Too few runs, one group, a candidate that holds no run or a run
        // without the figure: not judged, status 5, never the pass status.
        {"one.txt two.txt --fail-if-slower 5", 5,
         "whetstone compare: two.txt: MWIPS not judged by --fail-if-slower 5: too few runs for "
         "a test (1 and 1; at least 3 on each side)\n"},
        // The candidate is the report that is not the chosen baseline, whatever
        // order the compiler evaluates a call's arguments in.
        {"one.txt two.txt --baseline 2 --fail-if-slower 5", 5,
         "whetstone compare: one.txt: MWIPS not judged by --fail-if-slower 5: too few runs for "
         "a test (1 and 1; at least 3 on each side)\n"},
        {"base.json --fail-if-slower 5", 5,
         "whetstone compare: MWIPS not judged by --fail-if-slower 5: there is only one group "
         "(see whetstone compare --help)\n"},
        {"base.json empty.json --fail-if-slower 5", 5,
         "whetstone compare: empty.json: empty file, no reports\n"
         "whetstone compare: MWIPS not judged by --fail-if-slower 5: there is only one group "
         "(see whetstone compare --help)\n"},
        {"base.json null.json --fail-if-slower 5", 5,
         "whetstone compare: null.json: MWIPS not judged by --fail-if-slower 5: a run has no "
         "value, or one that is not a number\n"},
        // A file that cannot be read comes first: the gate does not judge a part.
        {"base.json slower.json missing.json --fail-if-slower 5", 1,
         "whetstone compare: cannot read missing.json: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(std::string("compare ") + c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments;
        EXPECT_TRUE(reads_as(outcome.err, c.message)) << c.arguments << "\n" << outcome.err;
    }
}

TEST_F(CompareGroups, BadGroupOptionsAreUsageErrors)
{
    const struct {
        const char* arguments;
        const char* message_start;
    } cases[] = {
        {"base.json slower.json --baseline 3",
         "whetstone compare: --baseline 3: there are only 2 groups"},
        {"base.json --figure mwips", "whetstone compare: --figure needs --fail-if-slower"},
        {"base.json --fail-if-slower 5 --figure fast",
         "whetstone compare: --figure: \"fast\" is not a figure"},
        {"base.json --fail-if-slower 5 --figure mwips,cos_mops",
         "whetstone compare: --figure: mwips,cos_mops is not one figure"},
        {"base.json --fail-if-slower 100",
         "whetstone compare: --fail-if-slower: 100 is not a percentage"},
        {"base.json --threshold -1", "whetstone compare: --threshold: -1 is not a percentage"},
        {"base.json --group-by host",
         "whetstone compare: --group-by: host is not file, label or machine"},
        {"base.json --csv --markdown",
         "whetstone compare: --csv cannot be combined with --markdown"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(std::string("compare ") + c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.err.substr(0, std::strlen(c.message_start)), c.message_start)
            << c.arguments << "\n"
            << outcome.err;
    }
}

TEST_F(CompareGroups, VerdictsPerGroupAsTextAndMarkdown)
{
    const Outcome text = run("compare base.json same.json slower.json --figures mwips");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(" 1 base.json       6  3672.0    3657.3 - 3683.0  baseline\n"),
              std::string::npos)
        << text.out;
    // The exact p of 6 against 6 (0.736; the normal approximation gave 0.747).
    EXPECT_NE(text.out.find(" 2 same.json       6  3673.8    3661.0 - 3686.7     1.001     "
                            "0.997 - 1.005  0.736  primary  no clear difference\n"),
              std::string::npos)
        << text.out;
    EXPECT_TRUE(reads_as(line_starting(text.out, " 3 slower.json     6  "),
                         " 3 slower.json     6  3304.8    3291.6 - 3314.7     0.900     "
                         "0.896 - 0.904  0.002  primary  slower"))
        << text.out;
    EXPECT_NE(text.out.find("   Method: exact p, BCa interval, full-precision values (JSON)\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Overall: the ratio of the medians of each run's geometric mean of "
                            "its eight loops' rates\n"),
              std::string::npos)
        << text.out;
    EXPECT_TRUE(reads_as(line_starting(text.out, " 2 same.json    1.0"),
                         " 2 same.json    1.001  (95 % interval 0.997 - 1.005)"))
        << text.out;
    EXPECT_TRUE(reads_as(line_starting(text.out, " 3 slower.json  0.9"),
                         " 3 slower.json  0.900  (95 % interval 0.896 - 0.904)"))
        << text.out;
    // Reports print their figures to a step: Cos 97.6 against 99.6, three
    // copies each, is exact p = 0.1 (the normal approximation said 0.047),
    // its p Holm-adjusted among the ten other figures, and not judged (^)
    // as MWIPS shows no difference.
    const Outcome tied = run("compare three.txt three_cos.txt --figures cos_mops");
    EXPECT_NE(
        tied.out.find("1.020  0.100  1.000^  no clear difference\n"
                      "   Method: exact p, percentile interval, values as printed (to 0.1)\n"),
        std::string::npos)
        << tied.out;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 120u) << line;

    // By label: base.json and same.json are "before", slower.json is "after".
    const Outcome markdown = run("compare base.json same.json slower.json --group-by label "
                                 "--markdown --figures mwips");
    ASSERT_EQ(markdown.status, 0) << markdown.err;
    EXPECT_NE(markdown.out.find("| 1. before (baseline) | 12 | "), std::string::npos)
        << markdown.out;
    EXPECT_NE(markdown.out.find("| MWIPS | 1. before | 12 | 3673.8 | 3664.7 - 3679.3 | baseline "
                                "|  |  |  |  |  |\n|  | 2. after | 6 | 3304.8 | 3291.6 - 3314.7 | "
                                "0.900 | 0.896 - 0.902 | <0.001 | primary | slower | exact p, BCa "
                                "interval, full-precision values (JSON) |\n"),
              std::string::npos)
        << markdown.out;

    // By machine: one identity for a JSON document and a report, the
    // processor line without its clock (the host names alpha and beta do
    // not split it); but 0.5 s runs and standard ones are kept apart, and
    // said so.
    const Outcome machine = run("compare base.json three.txt same.json --group-by machine");
    EXPECT_NE(machine.out.find(" 1 CPU Auth...t 0.5 s]    12 runs"), std::string::npos)
        << machine.out;
    EXPECT_NE(machine.out.find(" 2 CPU Auth...tandard]     3 runs"), std::string::npos)
        << machine.out;
    EXPECT_EQ(machine.err,
              "whetstone compare: runs of different machines, settings or builds are kept apart: "
              "12 runs as CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21 [target "
              "0.5 s]\nwhetstone compare: runs of different machines, settings or builds are "
              "kept apart: 3 runs as CPU AuthenticAMD, Features Code 178BFBFF, Model Code "
              "00B00F21 [standard]\n");
}

}  // namespace
