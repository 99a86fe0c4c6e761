// Reading Whets.txt back: every stored layout the program has written, and
// the untidy files people keep.
#include "compare_support.h"

#include <cmath>

using namespace whetstone;

namespace {

// In the order of the figures line, with mwips third. The reader turns decimal text into doubles,
// and 97.6 written here rounds to the same double, so exact comparison is fine.
const double standard_figures[11] = {1147, 12651, 3672, 1645, 1214, 755,
                                     97.6, 53.2,  3899, 5267, 789};

// Checks the parts that a default ReportText fixes. It leaves notes, label and start line alone,
// so tests that add notes or put lines in front of the report can still use it.
void expect_standard_report(const StoredReport& report)
{
    for (int k = 0; k < summary_figure_count; ++k) {
        EXPECT_EQ(report.figures[k], standard_figures[k]) << k;
        // The texts keep their leading blanks; seven characters is the width of a field whose
        // figure fits.
        EXPECT_EQ(report.figure_texts[k].size(), 7u) << k;
    }
    EXPECT_EQ(report.figure_texts[6], "   97.6");
    EXPECT_EQ(report.date_text, "Sun Dec 13 19:19:59 2026");
    EXPECT_EQ(report.self_check, SelfCheck::passed);
    EXPECT_TRUE(report.has_system_lines);
    EXPECT_EQ(report.os_line, " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(report.cpu_line,
              " CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21, 2096 MHz");
    EXPECT_EQ(report.memory_line, " Memory 24683572 KB, Free 24288108 KB");
}

TEST(ReportParser, StandardReportWithCrLfOrLfLineBreaks)
{
    const std::string lf = ReportText().text();
    // The same report with CRLF, with LF, and with the conversion applied twice, as happens to
    // files copied between systems. The result must be identical, with no stray carriage return
    // left in the lines compared.
    for (const std::string& bytes : {crlf(lf), lf, crlf(crlf(lf))}) {
        const ReadBack back = read_back(bytes);
        ASSERT_EQ(back.reports.size(), 1u);
        EXPECT_EQ(back.warnings.size(), 0u) << back.warning_text();
        expect_standard_report(back.reports[0]);
        EXPECT_EQ(back.reports[0].line, 1);
        EXPECT_EQ(back.reports[0].file, "Whets.txt");
    }
}

// UTF-16 code units of ASCII or BMP text, in the byte order given.
std::string utf16(const std::string& ascii, bool big_endian)
{
    std::string out;
    for (char c : ascii) {
        // Pairs each character with a zero byte: 'A' becomes 00 41 in big-endian order and 41 00
        // in little-endian. The zero is built with a count because a string literal of "\0" would
        // be taken as empty.
        out += big_endian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    }
    return out;
}

// Files saved by editors: a UTF-8 byte order mark, or UTF-16 with its mark in
// either byte order; a report's text and a JSON document alike.
TEST(ReportParser, ByteOrderMarksAndUtf16)
{
    const std::string report = crlf(ReportText().text());
    // The smallest document these tests read: schema, version, and a run with nothing but its
    // summary. The eleven figures must all be there; mwips is 3672 so that one check serves text
    // and JSON alike.
    const std::string json =
        "{\"schema\": \"whetstone-results\", \"schema_version\": 1, \"runs\": [{\"summary\": {"
        "\"mflops_gmean\": 1, \"vax_mips\": 2, \"mwips\": 3672, \"mflops_1\": 4, \"mflops_2\": 5,"
        "\"mflops_3\": 6, \"cos_mops\": 7, \"exp_mops\": 8, \"fixpt_mops\": 9, \"if_mops\": 10,"
        "\"equal_mops\": 11}}]}";
    const struct {
        const char* name;
        std::string bytes;
        bool is_json;
    } cases[] = {
        {"UTF-8, mark", "\xEF\xBB\xBF" + report, false},
        {"UTF-16 LE, mark", "\xFF\xFE" + utf16(report, false), false},
        {"UTF-16 BE, mark", "\xFE\xFF" + utf16(report, true), false},
        {"UTF-8 JSON, mark", "\xEF\xBB\xBF" + json, true},
        {"UTF-16 LE JSON, mark", "\xFF\xFE" + utf16(json, false), true},
        {"UTF-16 BE JSON, mark", "\xFE\xFF" + utf16(json, true), true},
        // Past the first chunk that is sniffed, and an odd last byte.
        {"UTF-16 LE, long", "\xFF\xFE" + utf16(std::string(5000, '\n') + report, false) + "x",
         false},
    };
    for (const auto& c : cases) {
        const ReadBack back = read_back(c.bytes);
        ASSERT_EQ(back.reports.size(), 1u) << c.name << "\n" << back.warning_text();
        EXPECT_EQ(back.failure, "") << c.name;
        EXPECT_EQ(back.reports[0].figures[mwips_figure], 3672) << c.name;
        // The JSON document has no date, system lines or self-check, so the comparison with the
        // standard report does not apply to it.
        if (c.is_json) continue;
        expect_standard_report(back.reports[0]);
        EXPECT_EQ(back.reports[0].line,
                  std::string(c.name).find("long") != std::string::npos ? 5001 : 1)
            << c.name;
    }
}

// Text that is not ASCII reaches the reader as UTF-8: a surrogate pair as
// one character, an unpaired surrogate as U+FFFD.
TEST(ReportParser, Utf16TextBeyondAsciiBecomesUtf8)
{
    std::string bytes = "\xFF\xFE" + utf16(crlf(ReportText().text()), false);
    // Starts with the blank before "Debian", so the replacement follows directly on the comma
    // after "build 44".
    const std::string marker = utf16(" Debian GNU/Linux 12 (bookworm)", false);
    const size_t at = bytes.find(marker);
    // Must stop the test on failure, because replacing at npos would throw.
    ASSERT_NE(at, std::string::npos);
    // U+00E9, U+1F600 (D83D DE00), a lone D800 followed by 'x'.
    bytes.replace(at, marker.size(), std::string("\xE9\x00\x3D\xD8\x00\xDE\x00\xD8x\x00", 10));
    const ReadBack back = read_back(bytes);
    ASSERT_EQ(back.reports.size(), 1u) << back.warning_text();
    // U+00E9 becomes C3 A9. D83D DE00 combines to 10000 + F400 + 200 = 1F600 in hex, which is F0
    // 9F 98 80. The lone D800 becomes EF BF BD, and the 'x' after it must survive rather than be
    // swallowed as a second half.
    EXPECT_EQ(back.reports[0].os_line,
              " Linux Version 6.18, build 44,\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDx");
}

TEST(ReportParser, ReportsInFileOrderWithTheirStartLines)
{
    ReportText second;
    // A different date tells the two reports apart, so the order can be checked as well as the
    // count.
    second.date = "Mon Dec 14 08:00:00 2026";
    const ReadBack back = read_back(crlf(ReportText().text() + second.text()));
    ASSERT_EQ(back.reports.size(), 2u);
    EXPECT_EQ(back.reports[0].line, 1);
    // A default report takes 14 lines including its closing blank line, so the next one starts on
    // 15. The expected lines in the cases below rest on the same count.
    EXPECT_EQ(back.reports[1].line, 15);
    EXPECT_EQ(back.reports[1].date_text, "Mon Dec 14 08:00:00 2026");
    EXPECT_EQ(back.warnings.size(), 0u);
}

// Each case: the bytes, the reports read, and the warnings with their lines.
struct UntidyCase {
    const char* name;
    std::string bytes;
    size_t reports;
    // The line each skipped piece starts on, in file order. A 0 stands for a warning about the
    // file as a whole, as for an empty file.
    std::vector<long> warning_lines;
    const char* warning_part;  // in the first warning
};

std::vector<UntidyCase> untidy_cases()
{
    const std::string report = ReportText().text();
    ReportText old_style;
    old_style.system_lines = false;
    const std::string cut_at_summary = report.substr(0, report.find("   1147"));
    // The +1 keeps the break that ends the line before the blank one; the blank line, the
    // self-check and what follows are dropped. The figures are complete, so this report is kept.
    const std::string cut_after_figures = report.substr(0, report.find("\n\n Numeric") + 1);
    std::string broken_heading = report;
    broken_heading.replace(broken_heading.find(" MFLOPS    Vax"), 7, " MFLOPZ");
    std::string unreadable_figures = report;
    unreadable_figures.replace(unreadable_figures.find("   1147"), 7, "  11x47");
    std::string long_line(100000, 'x');
    std::string binary("\x00\x01\xff\xfe\x80\n\x00\x00\n", 9);
    std::string blanks_at_ends;
    // Puts a blank, a tab and a blank before each line break, so blank lines are no longer empty
    // and must still count as blank.
    for (char c : report) blanks_at_ends += c == '\n' ? std::string(" \t \n") : std::string(1, c);
    return {
        {"text between reports",
         report + "copied from the lab machine\nby Ann\n\n" + report,
         2,
         {15},
         "skipped lines 15-17: text that is not part of a report"},
        {"text before the first report", "notes\n" + report, 1, {1}, "skipped line 1"},
        {"older report without system lines", old_style.text() + report, 2, {}, ""},
        {"older report without system lines, then text",
         old_style.text() + "notes\n",
         1,
         {11},
         "skipped line 11"},
        {"cut short before its figures",
         cut_at_summary + report,
         1,
         {1},
         "skipped lines 1-6: a report cut short before its summary figures"},
        {"cut short at the end of the file",
         report + cut_at_summary,
         1,
         {15},
         "cut short before its summary figures"},
        {"cut short in the middle of a line",
         report.substr(0, report.find("Vax")),
         0,
         {1},
         "skipped lines 1-5: a report cut short before its summary figures"},
        {"cut short after its figures", cut_after_figures, 1, {}, ""},
        {"heading not in the layout",
         broken_heading + report,
         1,
         {1},
         "a report whose line 5 is not in the report layout"},
        {"figures unreadable",
         unreadable_figures + report,
         1,
         {1},
         "line 7 is not in the report layout"},
        {"not a results file",
         "#!/bin/sh\necho hello\n",
         0,
         {1},
         "skipped lines 1-2: not a results file: no report in its 2 lines"},
        {"empty file", "", 0, {0}, "empty file, no reports"},
        {"only blank lines", "\n\r\n\n", 0, {0}, "no reports"},
        {"a line longer than the reader keeps",
         report + long_line + "\n" + report,
         2,
         {15},
         "skipped line 15"},
        {"binary bytes", binary + report, 1, {1}, "skipped lines 1-2"},
        {"blanks and tabs at line ends", blanks_at_ends + report, 2, {}, ""},
        {"no final line break", report.substr(0, report.size() - 2), 1, {}, ""},
        {"asterisk line alone",
         " ********************************************************",
         0,
         {1},
         "cut short before its summary figures"},
    };
}

TEST(ReportParser, UntidyFilesGiveTheReportsTheyHoldAndOneWarningPerSkippedPiece)
{
    for (const UntidyCase& c : untidy_cases()) {
        // Both forms of line break must give the same reports and the same line numbers.
        for (const std::string& bytes : {c.bytes, crlf(c.bytes)}) {
            const ReadBack back = read_back(bytes);
            // Untidy content is reported through warnings; the failure text stays empty even for
            // an empty file.
            EXPECT_EQ(back.failure, "") << c.name;
            EXPECT_EQ(back.reports.size(), c.reports) << c.name << "\n" << back.warning_text();
            ASSERT_EQ(back.warnings.size(), c.warning_lines.size()) << c.name << "\n"
                                                                    << back.warning_text();
            for (size_t i = 0; i < c.warning_lines.size(); ++i) {
                EXPECT_EQ(back.warnings[i].line, c.warning_lines[i]) << c.name;
                EXPECT_EQ(back.warnings[i].file, "Whets.txt") << c.name;
            }
            // Cases without warnings have an empty expected text and no first warning to index.
            if (!c.warning_lines.empty()) {
                EXPECT_NE(back.warnings[0].message.find(c.warning_part), std::string::npos)
                    << c.name << ": " << back.warnings[0].message;
            }
            // Whatever is handed over must have its figures, so a cut or unreadable report cannot
            // slip through half filled.
            for (const StoredReport& report : back.reports)
                EXPECT_EQ(report.figures[2], 3672) << c.name;
        }
    }
}

TEST(ReportParser, ReportCutShortAfterItsFiguresKeepsThemWithAnUnknownSelfCheck)
{
    const std::string report = ReportText().text();
    const ReadBack back = read_back(report.substr(0, report.find("\n\n Numeric") + 1));
    ASSERT_EQ(back.reports.size(), 1u);
    // A missing self-check must not pass for a good one: it is unknown and shown as "?", not "ok".
    EXPECT_EQ(back.reports[0].self_check, SelfCheck::unknown);
    EXPECT_FALSE(back.reports[0].has_system_lines);
    EXPECT_EQ(self_check_text(back.reports[0]), "?");
    EXPECT_EQ(machine_label(back.reports[0]), "(no system lines)");
}

TEST(ReportParser, SelfCheckLinesNameTheTestsAndThreadsThatDiffered)
{
    ReportText text;
    text.self_check = {" Test 2 Non-standard result was     -1.12187079889284425 instead of     "
                       "-1.12187079889284402",
                       " Test 6 Non-standard result was      0.99999987890802811 instead of      "
                       "0.99999987890802822",
                       " Thread 3 on CPU 1: results differed"};
    const ReadBack back = read_back(crlf(text.text()));
    ASSERT_EQ(back.reports.size(), 1u) << back.warning_text();
    const StoredReport& report = back.reports[0];
    EXPECT_EQ(report.self_check, SelfCheck::differed);
    EXPECT_EQ(report.differing_tests, (std::vector<int>{2, 6}));
    EXPECT_EQ(report.differing_threads, (std::vector<int>{3}));
    // The lines are kept word for word beside the numbers taken from them, so the full results
    // remain available.
    EXPECT_EQ(report.self_check_lines, text.self_check);
    // The word is plural for two tests and singular for one thread, and a semicolon separates the
    // two kinds.
    EXPECT_EQ(self_check_text(report), "tests 2,6; thread 3");
}

// A cluster run's report: its ranks' note, rank 0's self-check, then a line
// for each slow rank (the self-check unchanged) and each rank that differed.
TEST(ReportParser, ClusterReportNamesTheRanksThatDiffered)
{
    ReportText text;
    text.notes = {" Non-standard target time: 0.5 seconds per run, not 10",
                  " Ranks: 4, total 2038.9 MWIPS, median 503.3, spread 0.090; hosts vm (4)"};
    text.self_check = {" Numeric results were as expected",
                       " Rank 1 on node-1.example: slow, 50.0% below the median MWIPS",
                       " Rank 2 on vm: results differed", " Rank 12 on vm: results differed"};
    const ReadBack back = read_back(crlf(text.text()));
    ASSERT_EQ(back.reports.size(), 1u) << back.warning_text();
    const StoredReport& report = back.reports[0];
    EXPECT_EQ(report.notes, text.notes);
    EXPECT_EQ(notes_text(report), "target 0.5 s, 4 ranks");
    // The first line says the results were as expected, but that is rank 0 speaking; one differing
    // rank is enough to change the verdict of the whole report.
    EXPECT_EQ(report.self_check, SelfCheck::differed);
    // Rank 12 shows that the whole number is read, not just its first digit.
    EXPECT_EQ(report.differing_ranks, (std::vector<int>{2, 12}));
    EXPECT_EQ(report.slow_ranks, (std::vector<int>{1}));
    EXPECT_EQ(self_check_text(report), "ranks 2,12, slow rank 1");

    text.self_check = {" Numeric results were as expected",
                       " Rank 1 on vm: slow, 50.0% below the median MWIPS"};
    const ReadBack slow = read_back(crlf(text.text()));
    ASSERT_EQ(slow.reports.size(), 1u) << slow.warning_text();
    EXPECT_EQ(slow.reports[0].self_check, SelfCheck::passed);
    // A flagged rank is shown, not "ok" alone.
    EXPECT_EQ(self_check_text(slow.reports[0]), "ok, slow rank 1");

    // The lines of this version: the repeat's shortfall, and the estimate.
    text.self_check = {" Numeric results were as expected",
                       " Rank 1 on vm: slow, 33.3% below the median MWIPS, 37.9% in the repeat "
                       "(estimate: other tasks were runnable)",
                       " Rank 3 on vm: slow, 30.0% below the median MWIPS, 28.0% in the repeat",
                       " Rank 4 on vm: slow, 30.0% below the median MWIPS, 30.0% in the repeat "
                       "(estimate: whether other tasks were runnable could not be read)"};
    const ReadBack repeated = read_back(crlf(text.text()));
    ASSERT_EQ(repeated.reports.size(), 1u) << repeated.warning_text();
    // Slow ranks include the estimated ones; the list checked next is a part of this one, and the
    // displayed text separates them again.
    EXPECT_EQ(repeated.reports[0].slow_ranks, (std::vector<int>{1, 3, 4}));
    // Ranks 1 and 4 give different reasons after "estimate", and either wording marks the rank.
    EXPECT_EQ(repeated.reports[0].estimated_slow_ranks, (std::vector<int>{1, 4}));
    EXPECT_EQ(self_check_text(repeated.reports[0]), "ok, slow rank 3, slow ranks 1,4 (estimate)");

    // A rank that is not a number, a missing "on" and an unknown verdict: a line close to the
    // layout must raise a warning rather than be dropped in silence or half read.
    for (const char* stray : {" Rank x on vm: results differed", " Rank 2 vm: results differed",
                              " Rank 2 on vm: fast"}) {
        text.self_check = {" Numeric results were as expected", stray};
        const ReadBack back_stray = read_back(crlf(text.text()));
        EXPECT_EQ(back_stray.warnings.size(), 1u) << stray;
    }
}

TEST(ReportParser, SelfCheckLinesOutOfOrderAreNotTheReportLayout)
{
    ReportText text;
    text.self_check = {" Test 6 Non-standard result was      0.99999987890802811 instead of      "
                       "0.99999987890802822",
                       " Test 2 Non-standard result was     -1.12187079889284425 instead of     "
                       "-1.12187079889284402"};
    const ReadBack back = read_back(text.text());
    ASSERT_EQ(back.reports.size(), 1u);  // kept, with what came before the stray line
    // The tests are expected in rising order, so test 2 after test 6 ends the self-check. The 6
    // already read is kept and the 2 is not added.
    EXPECT_EQ(back.reports[0].differing_tests, (std::vector<int>{6}));
    ASSERT_EQ(back.warnings.size(), 1u);
    EXPECT_EQ(back.warnings[0].line, 10);
}

TEST(ReportParser, NotesRatingsAndNonStandardTargetTime)
{
    ReportText text;
    text.notes = {
        " Non-standard target time: 2 seconds per run, not 10",
        " Threads: 2 on CPUs 0,1; total 7301.2 MWIPS, single-thread 3660.4 MWIPS, scaling 0.997"};
    text.ratings = true;
    const ReadBack back = read_back(crlf(text.text()));
    ASSERT_EQ(back.reports.size(), 1u) << back.warning_text();
    EXPECT_EQ(back.reports[0].notes, text.notes);
    // The short text keeps the target and the number of threads; the CPUs and rates remain in the
    // stored notes.
    EXPECT_EQ(notes_text(back.reports[0]), "target 2 s, 2 threads");
    // The notes and the ratings add lines to the report, and the figures, date, self-check and
    // system lines must still be found.
    expect_standard_report(back.reports[0]);
}

// The run's label is its own note, kept apart from the others.
TEST(ReportParser, LabelNote)
{
    ReportText text;
    // This label contains a comma, so the value must run to the end of the line instead of
    // stopping at a separator.
    text.notes = {" Label: gcc 14, -O3", " Threads: 2 on CPUs 0,1"};
    const ReadBack back = read_back(crlf(text.text()));
    ASSERT_EQ(back.reports.size(), 1u) << back.warning_text();
    EXPECT_EQ(back.reports[0].label, "gcc 14, -O3");
    EXPECT_EQ(back.reports[0].notes, std::vector<std::string>{" Threads: 2 on CPUs 0,1"});
    // A report without the note has an empty label.
    EXPECT_EQ(read_back(crlf(ReportText().text())).reports[0].label, "");
}

TEST(FiguresLine, FiguresWiderThanTheirFieldsAndNonFiniteOnes)
{
    // The expected third and last figures are enough to show whether the split went right; for
    // unreadable lines they are unused zeros. A minus sign can start a new figure without a blank,
    // so "12651-12.500-10.000" is three figures. Ten or twelve figures are refused, and so are
    // 0x10, 1e3 and "7.", which strtod would accept.
    const struct {
        const char* line;
        bool readable;
        double third;
        double last;
    } cases[] = {
        {"   1147  12651   3672   1645   1214    755   97.6   53.2   3899   5267    789", true,
         3672, 789},
        {"   1147  1265112345678   1645   1214    755   97.6   53.2   3899   5267    789", false, 0,
         0},
        // Seven digits or more fill the field: readable first, fused with the figure before otherwise.
        {"12345678  12651   3672   1645   1214    755   97.6   53.2   3899   5267    789", true,
         3672, 789},
        {"  0.000  0.000  0.000  0.000  0.000  0.000  0.000  0.000  0.000  0.000  0.000", true, 0,
         0},
        {"   1147  12651   3672   1645   1214    755   97.6   53.2   3899   5267-10.000", true,
         3672, -10},
        {"   1147  12651-12.500-10.000   1214    755   97.6   53.2   3899   5267    789", true,
         -12.5, 789},
        {"    inf  12651    nan   1645   1214    755   97.6   53.2   3899   5267   -nan", true, NAN,
         NAN},
        {"   1147  12651   3672   1645   1214    755   97.6   53.2   3899   5267", false, 0, 0},
        {"   1147  12651   3672   1645   1214    755   97.6   53.2   3899   5267    789      1",
         false, 0, 0},
        {"   1147  12651   3672   1645   1214    755   97.6   53.2   3899   5267   0x10", false, 0,
         0},
        {"   1147  12651   3672   1645   1214    755   97.6   53.2   3899   5267    1e3", false, 0,
         0},
        {"   1147  12651   3672   1645   1214    755   97.6   53.2   3899   5267     7.", false, 0,
         0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        double figures[11];
        std::string texts[11];
        ASSERT_EQ(parse_figures_line(c.line, figures, texts), c.readable) << c.line;
        // Nothing is expected of the arrays after a refusal. They start without values, so reading
        // them here would be an error.
        if (!c.readable) continue;
        // NaN is not equal to itself, so the line with non-finite figures needs its own checks;
        // its first figure is the infinite one.
        if (std::isnan(c.third)) {
            EXPECT_TRUE(std::isnan(figures[2]));
            EXPECT_TRUE(std::isinf(figures[0]));
        } else {
            EXPECT_EQ(figures[2], c.third) << c.line;
            EXPECT_EQ(figures[10], c.last) << c.line;
        }
        // The texts put back together give the line.
        std::string joined;
        // Because the texts include their blanks, joining them must give back the line exactly. A
        // gap, an overlap or a split in the wrong column would show even where the numbers happen
        // to agree.
        for (const std::string& text : texts) joined += text;
        EXPECT_EQ(joined, c.line);
    }
}

TEST(MachineLabel, VendorModelCodeClockAndShortOs)
{
    // AuthenticAMD and GenuineIntel are shortened and another vendor's text stays as it is. The
    // system keeps its name and version and loses build and distribution. Bytes that cannot be
    // printed become one question mark each, and a missing system line leaves no trailing comma.
    const struct {
        const char* os_line;
        const char* cpu_line;
        const char* label;
    } cases[] = {
        {" Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)",
         " CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21, 2096 MHz",
         "AMD 00B00F21 2096 MHz, Linux 6.18"},
        {" Windows NT Version 10.0, build 19045, ",
         " CPU GenuineIntel, Features Code BFEBFBFF, Model Code 000906EA, 3192 MHz",
         "Intel 000906EA 3192 MHz, Windows NT 10.0"},
        {"OS? Version 3.0,  ", " CPU Type 80486", "80486, OS? 3.0"},
        {" Windows 98 Version 4.10, build 2222, A ",
         " CPU CentaurHauls, Features Code 00803035, Model Code 00000673, 533 MHz",
         "CentaurHauls 00000673 533 MHz, Windows 98 4.10"},
        {"", "", "(no system lines)"},
        {"", " CPU \x01\xff", "CPU ??"},
    };
    for (const auto& c : cases) {
        StoredReport report;
        report.os_line = c.os_line;
        // The processor line goes through this function while the system line is assigned
        // directly, so a test that sets the processor field by hand would bypass it.
        set_cpu_line(report, c.cpu_line);
        EXPECT_EQ(machine_label(report), c.label) << c.cpu_line;
    }
}

TEST(DisplayDate, CtimeTextAndIsoDatesAsYearMonthDay)
{
    // The ctime form pads the day with a blank, so "Mar  5" has to become 03-05. The ISO form
    // loses its "T" and its offset. Text that is no date, such as month "Foo" or day 45, comes
    // back unchanged instead of being dropped or guessed at.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Sun Dec 13 19:19:59 2026", "2026-12-13 19:19:59"},
        {"Mon Mar  5 09:07:03 2001", "2001-03-05 09:07:03"},
        {"2026-12-13T21:15:03+00:00", "2026-12-13 21:15:03"},
        {"??? ??? ?? ??:??:?? ????", "??? ??? ?? ??:??:?? ????"},
        {"Mon Foo  5 09:07:03 2001", "Mon Foo  5 09:07:03 2001"},
        {"Mon Mar 45 09:07:03 2001", "Mon Mar 45 09:07:03 2001"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(display_date(c.stored), c.shown) << c.stored;
}

}  // namespace
