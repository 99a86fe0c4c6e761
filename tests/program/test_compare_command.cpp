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
        // The same figures as good.txt's, of other runs (an hour later).
        ReportText first_again = ReportText(), other_again = other;
        first_again.date = "Sun Dec 13 20:19:59 2026";
        other_again.date = "Mon Dec 14 09:00:00 2026";
        write_file("good2.txt", crlf(first_again.text() + other_again.text()));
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
        // A file that holds no report that can be used is a failure too.
        {"empty.txt", 1,
         "whetstone compare: empty.txt: empty file, no reports\n"
         "whetstone compare: empty.txt: no report in it could be used\n"},
        {"notes.txt", 1,
         "whetstone compare: notes.txt:1: skipped lines 1-2: not a results file: no report in its "
         "2 lines\n"
         "whetstone compare: notes.txt: no report in it could be used\n"},
        {"cut.txt", 1,
         "whetstone compare: cut.txt:1: skipped lines 1-6: a report cut short before its summary "
         "figures\n"
         "whetstone compare: cut.txt: no report in it could be used\n"},
        {"binary.bin", 1,
         "whetstone compare: binary.bin:1: skipped lines 1-2: not a results file: no report in its "
         "2 lines\n"
         "whetstone compare: binary.bin: no report in it could be used\n"},
        {"bad.json", 1,
         "whetstone compare: bad.json:2: skipped: not a JSON document "
         "([json.exception.parse_error.101] "
         "parse error at line 2, column 11: syntax error while parsing value - unexpected '}'; "
         "expected '[', '{', or a literal)\n"
         "whetstone compare: bad.json: no report in it could be used\n"},
    };
    for (const auto& c : cases) {
        const auto before = snapshot();
        // The bad file between two good ones: both good ones are compared.
        const Outcome outcome = run(std::string("compare good.txt ") + c.file + " good2.txt");
        EXPECT_EQ(outcome.status, c.status) << c.file;
        EXPECT_EQ(outcome.err, c.message) << c.file;
        EXPECT_EQ(count_of(outcome.out, " good.txt:") + count_of(outcome.out, " good2.txt:"), 4u)
            << c.file << "\n"
            << outcome.out;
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
    for (char c : read_file("good2.txt")) utf16 += std::string(1, c) + '\0';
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
         "whetstone compare: stdin: no report in it could be used\n"
         "whetstone compare: no report to compare\n"},
        // Standard input that is no file: said what it is.
        {"compare - </", 1, "",
         "whetstone compare: cannot read stdin: it is a directory\n"
         "whetstone compare: no report to compare\n"},
        {"compare - <&-", 1, "",
         "whetstone compare: cannot read stdin: it was closed\n"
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
    // Three runs of the same figures a minute apart (the same run read
    // three times would be one).
    static std::string three_runs(ReportText report)
    {
        std::string text;
        for (const char* date :
             {"Sun Dec 13 19:19:59 2026", "Sun Dec 13 19:20:59 2026", "Sun Dec 13 19:21:59 2026"}) {
            report.date = date;
            text += report.text();
        }
        return text;
    }

    void SetUp() override
    {
        CompareCommand::SetUp();
        for (const char* name : {"base.json", "same.json", "slower.json"})
            fs::copy_file(fs::path(WHET_COMPARE_FIXTURES) / name, name);
        write_file("one.txt", ReportText().text());
        ReportText later;
        later.date = "Sun Dec 13 19:30:00 2026";
        write_file("two.txt", later.text());
        // Three copies of a report against three, Cos 97.6 against 99.6 and
        // MWIPS 3672 against 3300: wholly apart, but 3 against 3 can only
        // reach p = 0.1.
        ReportText faster_cos, slower_mwips;
        faster_cos.figures =
            "   1147  12651   3672   1645   1214    755   99.6   53.2   3899   5267    789";
        slower_mwips.figures =
            "   1147  12651   3300   1645   1214    755   97.6   53.2   3899   5267    789";
        write_file("three.txt", crlf(three_runs(ReportText())));
        write_file("three_cos.txt", crlf(three_runs(faster_cos)));
        write_file("three_slow.txt", crlf(three_runs(slower_mwips)));
        // A candidate that cannot be tested: empty, or a run without MWIPS.
        write_file("empty.json", "");
        std::string with_null = read_file("slower.json");
        const std::string first_mwips = "\"mwips\":3298.2";
        with_null.replace(with_null.find(first_mwips), first_mwips.size(), "\"mwips\":null");
        write_file("null.json", with_null);
        // A run without its MWIPS key is one without a value, as null is.
        std::string without = read_file("slower.json");
        const std::string mwips_key = "\"mwips\":3298.2,";
        without.erase(without.find(mwips_key), mwips_key.size());
        write_file("no_mwips.json", without);
        // Every run of a candidate failed its self-check.
        std::string wrong = read_file("same.json");
        for (size_t at = wrong.find(",\"summary\":"); at != std::string::npos;
             at = wrong.find(",\"summary\":", at + 40))
            wrong.insert(at, ",\"self_check\":{\"pass\":false}");
        write_file("wrong.json", wrong);
        // A document cut short: no report in it can be used.
        write_file("cut.json", read_file("base.json").substr(0, 1000));
    }
};

// When groups differ in outcome, one status stands for the whole gate: a file
// that could not be used (1), before a build that computes wrongly (3),
// before a slowdown (4), before a group that could not be judged (5).
TEST_F(CompareGroups, GateStatusesInTheirOrder)
{
    const struct {
        const char* arguments;
        int status;
        const char* err_part;
    } cases[] = {
        {"base.json slower.json", 4, "slower than --fail-if-slower 5 allows"},
        {"base.json slower.json null.json", 4, "null.json: MWIPS not judged"},
        {"base.json null.json", 5, "a run has no value"},
        {"base.json no_mwips.json", 5,
         "no_mwips.json: MWIPS not judged by --fail-if-slower 5: a "
         "run has no value"},
        {"base.json wrong.json", 3,
         "wrong.json: not passed by --fail-if-slower 5: the self-check failed in 6 of 6 runs"},
        {"base.json wrong.json slower.json", 3, "the self-check failed in 6 of 6 runs"},
        {"base.json wrong.json null.json", 3, "the self-check failed"},
        {"wrong.json base.json", 3, "wrong.json: not passed"},
        {"base.json slower.json cut.json", 1, "cut.json: no report in it could be used"},
        {"base.json wrong.json missing.json", 1, "cannot read missing.json"},
        {"base.json null.json empty.json", 1, "nothing compared"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(std::string("compare ") + c.arguments + " --fail-if-slower 5");
        EXPECT_EQ(outcome.status, c.status) << c.arguments << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err_part), std::string::npos) << c.arguments << "\n"
                                                                   << outcome.err;
    }
    // The groups table says so of the group, and its Markdown too.
    const Outcome table = run("compare base.json wrong.json");
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.out.find("! self-check failed in 6 of 6 runs: this build computes wrongly"),
              std::string::npos)
        << table.out;
    const Outcome markdown = run("compare base.json wrong.json --markdown");
    EXPECT_NE(markdown.out.find("| 2. wrong.json (self-check failed in 6 of 6 runs"),
              std::string::npos)
        << markdown.out;
}

// A baseline whose runs were kept apart (another machine): its other part is
// no candidate, and the real candidate is judged against the part named.
TEST_F(CompareGroups, ASplitBaselineIsNotJudgedAgainstItself)
{
    // "before" runs 10 % slower on another machine, and "after" (same.json
    // relabelled) as fast as base.json on base.json's machine.
    std::string other_machine = read_file("slower.json");
    const std::string label_after = "\"label\":\"after\"", label_before = "\"label\":\"before\"";
    other_machine.replace(other_machine.find(label_after), label_after.size(), label_before);
    for (size_t at = other_machine.find("00B00F21"); at != std::string::npos;
         at = other_machine.find("00B00F21", at))
        other_machine.replace(at, 8, "00A00F11");
    write_file("before_elsewhere.json", other_machine);
    std::string after = read_file("same.json");
    after.replace(after.find(label_before), label_before.size(), label_after);
    write_file("after.json", after);
    const Outcome gate = run(
        "compare --group-by label base.json before_elsewhere.json after.json --fail-if-slower 5");
    EXPECT_EQ(gate.status, 0) << gate.err;
    EXPECT_NE(gate.err.find("the baseline's runs were kept apart by what differs among them: the "
                            "groups are judged against before [CPU AuthenticAMD, Features Code "
                            "178BFBFF, Model Code 00B00F21] alone"),
              std::string::npos)
        << gate.err;
    EXPECT_NE(gate.err.find("00A00F11]: the rest of the baseline's runs, not judged"),
              std::string::npos)
        << gate.err;
    EXPECT_NE(gate.err.find("after: MWIPS within --fail-if-slower 5: no clear difference"),
              std::string::npos)
        << gate.err;
    // Both parts alone: nothing to judge.
    EXPECT_EQ(
        run("compare --group-by label base.json before_elsewhere.json --fail-if-slower 5").status,
        5);
    // A candidate on another machine is judged, and said so.
    const Outcome elsewhere = run("compare base.json before_elsewhere.json --fail-if-slower 5");
    EXPECT_EQ(elsewhere.status, 4);
    EXPECT_NE(elsewhere.err.find("before_elsewhere.json: on another machine than the baseline"),
              std::string::npos)
        << elsewhere.err;
}

// Inputs that never end, or that hold a million bad runs: read so far and no
// further, and their warnings summed up.
TEST_F(CompareCommand, EndlessAndRepetitiveInputs)
{
    const Outcome zero = run("compare /dev/zero");
    EXPECT_EQ(zero.status, 1);
    EXPECT_NE(zero.err.find("/dev/zero:1: stopped reading: 64 MB without a report"),
              std::string::npos)
        << zero.err;
    std::string runs = "{\"schema\":\"whetstone-results\",\"schema_version\":1,\"runs\":[{}";
    for (int k = 1; k < 100000; ++k) runs += ",{}";
    write_file("empty_runs.json", runs + "]}");
    const Outcome many = run("compare empty_runs.json good.txt");
    EXPECT_EQ(many.status, 1) << many.err;  // it gave no report
    EXPECT_EQ(count_of(many.err, "\n"), 22u) << many.err.substr(0, 400);
    EXPECT_NE(many.err.find("empty_runs.json: 99980 more warnings like these not shown\n"),
              std::string::npos)
        << many.err.substr(many.err.size() - 300);
}

// An input that gives no report never shifts the baseline: slower.json is
// 10 % slower than base.json, and cut.json before them changes nothing but
// the status.
TEST_F(CompareGroups, AnUnusableInputNeverShiftsTheBaseline)
{
    EXPECT_EQ(run("compare base.json slower.json --fail-if-slower 5").status, 4);
    for (const char* unusable : {"cut.json", "empty.json", "notes.txt", "missing.json"}) {
        const Outcome outcome = run(std::string("compare ") + unusable +
                                    " base.json slower.json --baseline 2 --fail-if-slower 5");
        EXPECT_EQ(outcome.status, 1) << unusable << "\n" << outcome.err;
        EXPECT_EQ(outcome.out, "") << unusable;
        EXPECT_EQ(outcome.err.find("faster"), std::string::npos) << unusable;
        const Outcome shown = run(std::string("compare ") + unusable + " base.json slower.json");
        EXPECT_EQ(shown.status, 1) << unusable;
        EXPECT_NE(shown.out.find("baseline group 1"), std::string::npos) << shown.out;
        EXPECT_EQ(
            run(std::string("compare ") + unusable + " base.json slower.json --baseline 2").status,
            1)
            << unusable;
    }
}

// The same runs read again (a file given three times, a file copied into
// itself) count once, and are said: three runs against three stay p = 0.1.
TEST_F(CompareGroups, TheSameRunsCountOnce)
{
    write_file("twice.txt", read_file("three.txt") + read_file("three.txt"));
    const struct {
        const char* arguments;
        const char* err_part;
    } cases[] = {
        {"three.txt three.txt three.txt three_slow.txt three_slow.txt three_slow.txt",
         "12 runs read again (the same date, figures and machine as one read before"},
        {"twice.txt three_slow.txt three_slow.txt", "6 runs read again"},
        {"base.json base.json slower.json", "6 runs read again"},
    };
    for (const auto& c : cases) {
        const Outcome outcome =
            run(std::string("compare --group-by label ") + c.arguments + " --fail-if-slower 1");
        EXPECT_NE(outcome.err.find(c.err_part), std::string::npos) << c.arguments << "\n"
                                                                   << outcome.err;
        EXPECT_EQ(outcome.err.find("p = 4"), std::string::npos) << outcome.err;
    }
    const Outcome three = run("compare three.txt three.txt three_slow.txt three_slow.txt "
                              "--fail-if-slower 1");
    EXPECT_EQ(three.status, 0) << three.err;
    EXPECT_NE(three.err.find("no clear difference (p = 0.100"), std::string::npos) << three.err;
    EXPECT_NE(three.out.find("    3 runs"), std::string::npos) << three.out;
}

TEST_F(CompareGroups, FailIfSlowerExitsFourOnlyOnARealSlowdown)
{
    const struct {
        const char* arguments;
        int status;
        const char* message;  // standard error, whole
    } cases[] = {
        {"base.json slower.json --fail-if-slower 5", 4,
         "whetstone compare: slower.json: MWIPS slower than --fail-if-slower 5 allows: slower "
         "(p = 0.002), and the ratio's exact 95 % interval [0.896, 0.904] is below 0.950\n"},
        {"base.json slower.json --fail-if-slower 5 --figure cos_mops", 4,
         "whetstone compare: slower.json: Cos MOPS slower than --fail-if-slower 5 allows: slower "
         "(p = 0.002), and the ratio's exact 95 % interval [0.897, 0.903] is below 0.950\n"},
        {"base.json slower.json --fail-if-slower 12", 0,
         "whetstone compare: slower.json: MWIPS within --fail-if-slower 12: slower (p = 0.002), "
         "but the ratio's exact 95 % interval [0.896, 0.904] is not wholly below 0.880\n"},
        {"slower.json base.json --fail-if-slower 5", 0,
         "whetstone compare: base.json: MWIPS within --fail-if-slower 5: faster (p = 0.002; the "
         "ratio's exact 95 % interval [1.107, 1.116])\n"},
        {"base.json same.json --fail-if-slower 0.1", 0,
         "whetstone compare: same.json: MWIPS within --fail-if-slower 0.1: no clear difference "
         "(p = 0.736; the ratio's exact 95 % interval [0.997, 1.004])\n"},
        // The baseline chosen among the groups: same.json against slower.json.
        {"base.json slower.json same.json --baseline 3 --fail-if-slower 5", 4,
         "whetstone compare: base.json: MWIPS within --fail-if-slower 5: no clear difference "
         "(p = 0.736; the ratio's exact 95 % interval [0.996, 1.003])\n"
         "whetstone compare: slower.json: MWIPS slower than --fail-if-slower 5 allows: slower "
         "(p = 0.002), and the ratio's exact 95 % interval [0.896, 0.903] is below 0.950\n"},
        // One rule with the table: what it calls no clear difference never
        // fails (3 against 3: p = 0.1 at best); the gate's limit decides, not
        // the table's --threshold.
        {"three.txt three_slow.txt --fail-if-slower 5", 0,
         "whetstone compare: three_slow.txt: MWIPS within --fail-if-slower 5: no clear difference "
         "(p = 0.100; the ratio's 95 % interval [0.899, 0.899])\n"},
        {"base.json slower.json --fail-if-slower 5 --threshold 50", 4,
         "whetstone compare: slower.json: MWIPS slower than --fail-if-slower 5 allows: slower "
         "(p = 0.002), and the ratio's exact 95 % interval [0.896, 0.904] is below 0.950\n"},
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
        // An input that gives no report is a failure, never passed, and
        // nothing is compared without it.
        {"base.json empty.json --fail-if-slower 5", 1,
         "whetstone compare: empty.json: empty file, no reports\n"
         "whetstone compare: empty.json: no report in it could be used\n"
         "whetstone compare: nothing compared: a file given could not be used, and "
         "--fail-if-slower counts the groups as the files were given\n"},
        {"base.json null.json --fail-if-slower 5", 5,
         "whetstone compare: null.json: MWIPS not judged by --fail-if-slower 5: a run has no "
         "value, or one that is not a number\n"},
        // A file that cannot be read comes first: the gate does not judge a part.
        {"base.json slower.json missing.json --fail-if-slower 5", 1,
         "whetstone compare: cannot read missing.json: No such file or directory\n"
         "whetstone compare: nothing compared: a file given could not be used, and "
         "--fail-if-slower counts the groups as the files were given\n"},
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
