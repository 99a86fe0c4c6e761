// The comparison table, its CSV form and the SVG chart, from reports read
// back as the program wrote them.
#include "compare_support.h"

#include "compare/comparison_table.h"
#include "compare/markup_table.h"
#include "compare/svg_chart.h"
#include "driver/figure_text.h"

#include <cmath>
#include <cstring>
#include <set>
#include <regex>

using namespace whetstone;

namespace {

// Builds three reports and reads them back through the parser, so the tests see what a stored file
// gives. The first keeps ReportText's defaults (3672 MWIPS), the second is about half of it in
// each figure, and the third has twice its MWIPS but a Gmean of zero and little else. Their ratios
// to the first are therefore round numbers: 1836 / 3672 = 0.500 and 7344 / 3672 = 2.000. Tests
// change the returned copy, so no change leaks from one test to another.
std::vector<StoredReport> three_reports()
{
    ReportText fast, slow, cut;
    slow.date = "Mon Dec 14 08:00:00 2026";
    // The figures stand in the order of the figure indices: 0 is the Gmean, 1 the Vax MIPS, 2 the
    // MWIPS, then the eight loops as 3 to 10. The tables show MWIPS first by default, so the
    // columns don't follow this line.
    slow.figures = "    573   6325   1836    822    607    377   48.8   26.6   1949   2633    394";
    // Two differing tests, so that the Check column has to gather them into one cell, "tests 2,6".
    slow.self_check = {" Test 2 Non-standard result was     -1.12187079889284425 instead of     "
                       "-1.12187079889284402",
                       " Test 6 Non-standard result was      0.99999987890802811 instead of      "
                       "0.99999987890802822"};
    slow.notes = {" Non-standard target time: 2 seconds per run, not 10"};
    cut.date = "Tue Dec 15 08:00:00 2026";
    // Zero as the Gmean gives a ratio of 0.000 when this report is compared with another, and no
    // ratio at all when it is the baseline.
    cut.figures = "  0.000   6325   7344    822    607    377   48.8   26.6   1949   2633    394";
    // With no self-check line the result is unknown, shown as "?", which must stay distinct from
    // "ok".
    cut.self_check = {};
    cut.system_lines = false;
    std::string text = crlf(fast.text() + slow.text());
    // Ends the last report at the line end before its first two blank lines: the +2 keeps one CR
    // LF of the three found. The report must still be read as the third although its tail is gone.
    text += crlf(cut.text()).substr(0, crlf(cut.text()).find("\r\n\r\n\r\n") + 2);
    ReadBack back = read_back(text);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't stand in
    // a function that returns one. The failure doesn't stop the caller, so tests that index the
    // reports check the count again themselves.
    EXPECT_EQ(back.reports.size(), 3u) << back.warning_text();
    return back.reports;
}

// Splits at each LF and drops it; empty lines are kept, and text after the last LF is not
// returned. An unterminated last line therefore shows up as a missing line in the tests that
// compare counts.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    return lines;
}

// A CSV text's records: every line ends in CR LF, and each is given without it.
std::vector<std::string> csv_records(const std::string& text)
{
    std::vector<std::string> records = lines_of(text);
    for (std::string& record : records) {
        // back() on an empty string is undefined, so an empty record is compared as a NUL, which
        // fails the check instead of reading out of bounds.
        EXPECT_EQ(record.empty() ? '\0' : record.back(), '\r') << record;
        if (!record.empty() && record.back() == '\r') record.pop_back();
    }
    return records;
}

std::string table(const std::vector<StoredReport>& reports, size_t baseline)
{
    std::ostringstream out;
    write_comparison_table(out, reports, baseline);
    return out.str();
}

// Pins the whole layout, character for character: widths, headings, cell texts and the line of the
// file where each report starts (1, 15 and 31). The ratios are rounded to three decimals, so 573 /
// 1147 = 0.4996 shows as 0.500. The baseline gets a ratio row as well, all 1.000.
TEST(ComparisonTable, ARowPerReportWithItsRatiosToTheBaselineUnderIt)
{
    const std::vector<StoredReport> reports = three_reports();
    ASSERT_EQ(reports.size(), 3u);
    const std::vector<std::string> lines = lines_of(table(reports, 0));
    const std::vector<std::string> expected = {
        " # Date                Machine                             MWIPS  MFLOPS     Vax  Check   "
        "  Notes      Source",
        "                                                                   Gmean    MIPS",
        " 1 2026-12-13 19:19:59 AMD 00B00F21 2096 MHz, Linux 6.18    3672    1147   12651  ok      "
        "             Whets.txt:1",
        "   ratio to #1                                             1.000   1.000   1.000",
        " 2 2026-12-14 08:00:00 AMD 00B00F21 2096 MHz, Linux 6.18    1836     573    6325  tests "
        "2,6 target 2 s Whets.txt:15",
        "   ratio to #1                                             0.500   0.500   0.500",
        " 3 2026-12-15 08:00:00 (no system lines)                    7344   0.000    6325  ?       "
        "             Whets.txt:31",
        "   ratio to #1                                             2.000   0.000   0.500",
    };
    EXPECT_EQ(lines, expected);
}

// The runs' own labels get a column of their own, in the table, the
// Markdown and the CSV, only when a report has one; a long one is shortened
// and the rows stay within 120 columns.
TEST(ComparisonTable, LabelsInAColumnOfTheirOwn)
{
    std::vector<StoredReport> reports = three_reports();
    reports[0].label = "nightly";
    reports[2].label = "a label far longer than the column allows";
    const std::vector<std::string> lines = lines_of(table(reports, 0));
    // The machine gives up room to the label, which is shortened in the middle.
    EXPECT_EQ(lines[0],
              " # Date                Machine          Label                  MWIPS  MFLOPS     "
              "Vax  Check     Notes      Source");
    // The machine shrinks to 16 characters here, 6 from its start, three dots and 7 from its end.
    // The next check has a report without a label, whose cell must stay blank so that the figures
    // keep their columns.
    EXPECT_NE(lines[2].find(" AMD 00...ux 6.18 nightly                 3672 "), std::string::npos)
        << lines[2];
    EXPECT_NE(lines[4].find(" AMD 00...ux 6.18                         1836 "), std::string::npos)
        << lines[4];
    // The label column holds 20 characters: 17 are left beside the dots, 8 from the start and 9
    // from the end.
    EXPECT_NE(lines[6].find(" a label ...mn allows    7344 "), std::string::npos) << lines[6];
    for (const std::string& line : lines) EXPECT_LE(line.size(), 120u) << line;

    std::ostringstream markdown, csv;
    write_comparison_markdown(markdown, reports, 0, {2});
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(lines_of(markdown.str())[0].rfind("| # | Date | Machine | Label | MWIPS |", 0), 0u);
    EXPECT_NE(markdown.str().find("| nightly |"), std::string::npos);
    write_comparison_csv(csv, reports, 0);
    const std::vector<std::string> rows = csv_records(csv.str());
    // The label is the last CSV column, after the run, so readers that go by column position find
    // the earlier columns unmoved.
    EXPECT_EQ(rows[0].substr(rows[0].size() - 6), ",label");
    EXPECT_EQ(rows[1].substr(rows[1].size() - 8), ",nightly");

    // Without labels, no column: the table is as it always was.
    reports[0].label = reports[2].label = "";
    EXPECT_EQ(lines_of(table(reports, 0))[0].find("Label"), std::string::npos);
}

// With the third report as the baseline, its zero Gmean would be a divisor. Such a ratio must be
// NaN, shown as a dash, even for the baseline against itself (0 / 0), while the other columns keep
// their ratios: 3672 / 7344 = 0.500 and 12651 / 6325 = 2.000.
TEST(ComparisonTable, RatiosToAnotherBaselineAndToAFigureOfZero)
{
    const std::vector<StoredReport> reports = three_reports();
    ASSERT_EQ(reports.size(), 3u);
    const std::vector<std::string> lines = lines_of(table(reports, 2));
    ASSERT_EQ(lines.size(), 8u);
    // Report 3's Gmean is 0: no ratio to it; its MWIPS is twice report 1's.
    EXPECT_EQ(lines[3].substr(0, 80),
              "   ratio to #3                                             0.500       -   2.000");
    EXPECT_EQ(lines[7].substr(0, 80),
              "   ratio to #3                                             1.000       -   1.000");
    // The report comes first and the baseline second. 1147 / 0 gives NaN and not infinity, while 0
    // / 1147 is a true ratio of 0.
    EXPECT_TRUE(std::isnan(figure_ratio(reports[0], reports[2], 0)));
    EXPECT_EQ(figure_ratio(reports[2], reports[0], 0), 0.0);
}

// Two heading lines and one row of figures: a lone report could only be compared with itself.
TEST(ComparisonTable, OneReportHasNoRatioRow)
{
    std::vector<StoredReport> reports = three_reports();
    reports.resize(1);
    EXPECT_EQ(lines_of(table(reports, 0)).size(), 3u);
}

// Names are matched without regard to case, and the figures come back in the order asked for.
// "all" puts MWIPS, Gmean and Vax MIPS first and then the loops, and is a name only where the
// caller allows it; where it isn't, the message doesn't offer it either. One bad or empty name,
// such as the one after a trailing comma, refuses the whole list.
TEST(ComparisonTable, FiguresChosenByName)
{
    const struct {
        const char* list;
        bool all_allowed;
        std::vector<int> figures;
        const char* problem_start;
    } cases[] = {
        {"mwips", true, {2}, ""},
        {"if_mops,mwips,mflops_1", true, {9, 2, 3}, ""},
        {"all", true, {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10}, ""},
        {"ALL", true, {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10}, ""},
        {"MWIPS", true, {2}, ""},
        {"Vax_MIPS,mwips", false, {1, 2}, ""},
        {"Mwips2", true, {}, "\"Mwips2\" is not a figure (all, mwips, mflops_gmean,"},
        {"all", false, {}, "\"all\" is not a figure (mwips, mflops_gmean,"},
        {"mwips,", true, {}, "\"\" is not a figure"},
        {"", true, {}, "\"\" is not a figure"},
        {"mwips,N9", true, {}, "\"N9\" is not a figure"},
    };
    for (const auto& c : cases) {
        const Outcome<std::vector<int>> chosen = table_figures_from_names(c.list, c.all_allowed);
        const std::vector<int> figures = chosen ? *chosen : std::vector<int>();
        const std::string problem = chosen ? "" : chosen.failure().message;
        EXPECT_EQ(problem.substr(0, std::strlen(c.problem_start)), c.problem_start) << c.list;
        // The prefix check above passes for any message when a case has no problem_start, so this
        // line is what catches a failure in a case that should succeed.
        EXPECT_EQ(problem.empty(), !*c.problem_start) << c.list;
        if (problem.empty()) {
            EXPECT_EQ(figures, c.figures) << c.list;
        }
    }

    const std::vector<StoredReport> reports = three_reports();
    std::ostringstream out;
    // Figure 9 before figure 2: the columns must follow the list, not the indices, so 5267 stands
    // left of 3672.
    write_comparison_table(out, reports, 0, {9, 2});
    const std::vector<std::string> lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].substr(0, 72),
              " # Date                Machine                                If   MWIPS");
    EXPECT_EQ(lines[2].substr(57, 16), "   5267    3672 ");
}

// Whatever the labels, notes and file names, the default table keeps within
// 120 columns; the machine label keeps its start and its operating system.
TEST(ComparisonTable, RowsFitIn120ColumnsWithLongLabelsShortenedInTheMiddle)
{
    std::vector<StoredReport> reports = three_reports();
    reports[0].os_line =
        " Linux Version 6.18.0-rc7-a-very-long-kernel-name-indeed, build 44, Debian";
    set_cpu_line(reports[0],
                 " CPU GenuineIntel, Features Code BFEBFBFF, Model Code 000906EA, 3192 MHz");
    reports[1].file = "/home/someone/benchmarks/machines/the-lab/second-floor/rack-7/Whets.txt";
    reports[1].threads = 64;
    // The three reports are repeated to the count wanted, so rows 1 and 2 stay the same while the
    // row numbers grow to two and four digits, which must not push a row past the limit.
    for (size_t count : {3u, 12u, 1000u}) {
        std::vector<StoredReport> many;
        for (size_t i = 0; i < count; ++i) many.push_back(reports[i % 3]);
        const std::vector<std::string> lines = lines_of(table(many, 0));
        for (const std::string& line : lines) EXPECT_LE(line.size(), 120u) << count << ": " << line;
        // The machine has 24 characters: 10 from the start, three dots and 11 from the end. The
        // build and distribution after the comma in the system line are not part of the label.
        EXPECT_NE(lines[2].find(" Intel 0009...name-indeed "), std::string::npos) << lines[2];
        EXPECT_NE(lines[4].find(" AMD 00B00F... Linux 6.18 "), std::string::npos) << lines[4];
        EXPECT_NE(lines[4].find(" target "), std::string::npos) << lines[4];
        // A long path loses its directories, not its file name or line number, which are what a
        // reader needs to find the report.
        EXPECT_NE(lines[4].find(" .../Whets.txt:15"), std::string::npos) << lines[4];
    }
    EXPECT_EQ(shortened_in_middle("abcdefghij", 10), "abcdefghij");
    // Three places go to the dots and the rest is shared, the odd one going to the end: width 7
    // leaves 2 and 2, width 8 leaves 2 and 3. A width with no room for dots, such as 2, gives the
    // plain start of the text.
    EXPECT_EQ(shortened_in_middle("abcdefghij", 7), "ab...ij");
    EXPECT_EQ(shortened_in_middle("abcdefghij", 8), "ab...hij");
    EXPECT_EQ(shortened_in_middle("abcdefghij", 2), "ab");
}

// Eight digits still show in full and nine turn into an exponent form. NaN, a figure the report
// lacks, is a dash, but infinity is a value and shows as "inf".
TEST(ComparisonTable, HugeFiguresCompactAndMissingOnesAsADash)
{
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {3672, "3672"},      {0.5, "0.500"},        {12345678, "12345678"}, {123456789, "1.2e+08"},
        {1e308, "1.0e+308"}, {-1e308, "-1.0e+308"}, {std::nan(""), "-"},    {INFINITY, "inf"},
    };
    StoredReport report = three_reports()[0];
    for (const auto& c : cases) {
        // A report holds each figure twice, as a number and as text; both are set here so that
        // they agree, as they would after reading.
        report.figures[mwips_figure] = c.value;
        char text[figure_text_size];
        format_figure(c.value, text);
        report.figure_texts[mwips_figure] = text;
        EXPECT_EQ(shown_figure_text(report, mwips_figure), c.shown) << c.value;
    }
    EXPECT_EQ(ratio_text(std::nan("")), "-");
    EXPECT_EQ(ratio_text(0.4996), "0.500");
    EXPECT_EQ(ratio_text(123456), "123456");
    EXPECT_EQ(ratio_text(1e300), "1.0e+300");

    std::vector<StoredReport> reports = three_reports();
    reports[1].figures[mwips_figure] = 1e308;
    // A text of 300 digits stands for a hostile or broken file: the cell must show 1.0e+308 and
    // not the text itself. The ratio is still computed, 1e308 / 3672 = 2.7e+304.
    reports[1].figure_texts[mwips_figure] = std::string(300, '9');
    reports[2].figures[0] = std::nan("");
    const std::vector<std::string> lines = lines_of(table(reports, 0));
    for (const std::string& line : lines) EXPECT_LE(line.size(), 120u) << line;
    EXPECT_NE(lines[4].find(" 1.0e+308     573 "), std::string::npos) << lines[4];
    EXPECT_NE(lines[5].find(" 2.7e+304   0.500 "), std::string::npos) << lines[5];
    EXPECT_NE(lines[6].find("    7344       -    6325 "), std::string::npos) << lines[6];
}

// The CSV is for programs, so its figures aren't rounded for display and its ratios have four
// decimals. Fields with a comma or a quote are quoted, with inner quotes doubled. A ratio row
// repeats the report's date, machine, file and line but leaves the check and the notes empty.
TEST(ComparisonCsv, SameRowsWithFullFiguresAndQuotedFields)
{
    std::vector<StoredReport> reports = three_reports();
    ASSERT_EQ(reports.size(), 3u);
    // Only the numbers change here and the stored texts stay as read, so 1836.25 in the output
    // shows that the CSV takes its figures from the numbers.
    reports[1].figures[mwips_figure] = 1836.25;  // as a JSON document gives it, unrounded
    reports[1].figures[5] = 270;                 // not 2.7e+02
    reports[1].figures[8] = 1e-7;
    reports[1].file = "lab \"b\".txt";
    std::ostringstream out;
    write_comparison_csv(out, reports, 0);
    const std::vector<std::string> lines = csv_records(out.str());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0],
              "report,row,date,machine,mwips,mflops_gmean,vax_mips,mflops_1,mflops_2,mflops_3,"
              "cos_mops,exp_mops,fixpt_mops,if_mops,equal_mops,self_check,notes,file,line,run");
    EXPECT_EQ(lines[1],
              "1,figures,2026-12-13 19:19:59,\"AMD 00B00F21 2096 MHz, Linux 6.18\",3672,1147,12651,"
              "1645,1214,755,97.6,53.2,3899,5267,789,ok,,Whets.txt,1,");
    EXPECT_EQ(
        lines[2],
        "1,ratio to 1,2026-12-13 19:19:59,\"AMD 00B00F21 2096 MHz, Linux 6.18\",1.0000,1.0000,"
        "1.0000,1.0000,1.0000,1.0000,1.0000,1.0000,1.0000,1.0000,1.0000,,,Whets.txt,1,");
    EXPECT_EQ(
        lines[3],
        "2,figures,2026-12-14 08:00:00,\"AMD 00B00F21 2096 MHz, Linux 6.18\",1836.25,573,6325,"
        "822,607,270,48.8,26.6,1e-07,2633,394,\"tests 2,6\",target 2 s,\"lab \"\"b\"\".txt\",15,");
    // 60 characters end just after the Vax MIPS. The figure written as 0.000 in the file comes out
    // as 0.
    EXPECT_EQ(lines[5].substr(0, 60),
              "3,figures,2026-12-15 08:00:00,(no system lines),7344,0,6325,");
}

// A cluster job with flagged ranks is never shown as a plain "ok": the
// flags, an estimate marked, stand in the Check column of the table, the
// Markdown and the CSV alike, as do the job's rank counts in its notes.
TEST(ComparisonTable, ClusterJobsFlagsInEveryFormat)
{
    // Two jobs that differ only in the flagged rank's line: the first carries the remark that
    // makes it an estimate, the second has no repeat and no remark. Both have numeric results as
    // expected, so a Check column that looked only at those would say "ok".
    ReportText job;
    job.notes = {" Non-standard target time: 0.5 seconds per run, not 10",
                 " Ranks: 2, total 1457.4 MWIPS, median 728.7, spread 0.870; hosts vm (2)"};
    job.self_check = {" Numeric results were as expected",
                      " Rank 1 on vm: slow, 43.2% below the median MWIPS, 43.4% in the repeat "
                      "(estimate: other tasks were runnable)"};
    ReportText old_job = job;
    old_job.self_check = {" Numeric results were as expected",
                          " Rank 1 on vm: slow, 50.0% below the median MWIPS"};
    const ReadBack back = read_back(crlf(job.text() + old_job.text()));
    ASSERT_EQ(back.reports.size(), 2u) << back.warning_text();
    const char* checks[] = {"ok, slow rank 1 (estimate)", "ok, slow rank 1"};
    std::ostringstream markdown, csv;
    write_comparison_markdown(markdown, back.reports, 0);
    write_comparison_csv(csv, back.reports, 0);
    const std::string text = table(back.reports, 0);
    for (const char* check : checks) {
        EXPECT_NE(text.find(std::string("  ") + check + " "), std::string::npos) << text;
        EXPECT_NE(markdown.str().find(std::string("| ") + check + " |"), std::string::npos)
            << markdown.str();
        // The check contains a comma, so its CSV cell is quoted; so is the notes cell, which joins
        // the target time and the rank count.
        EXPECT_NE(csv.str().find(std::string(",\"") + check + "\",\"target 0.5 s, 2 ranks\","),
                  std::string::npos)
            << csv.str();
    }
}

TEST(SvgChart, BarsPerReportAndFigureLegendAndMwipsValues)
{
    std::vector<StoredReport> reports = three_reports();
    ASSERT_EQ(reports.size(), 3u);
    set_cpu_line(reports[2], " CPU <Evil & Co>, Features Code 0, Model Code 1, 2 MHz");
    reports[1].label = "gcc -O3";
    std::ostringstream out;
    write_svg_chart(out, reports, 0);
    const std::string svg = out.str();

    const SvgSize size = svg_chart_size(3);
    EXPECT_NE(svg.find("width=\"" + std::to_string(size.width) + "\" height=\"" +
                       std::to_string(size.height) + "\""),
              std::string::npos);
    // Eleven bars for each report, less report 3's Gmean, whose ratio is 0.
    const std::regex bar("<rect [^>]*fill=\"#[0-9a-f]{6}\"><title>");
    // A bar is a rect with a title directly inside it, which keeps other rects, such as
    // backgrounds, out of the count.
    const auto bars =
        std::distance(std::sregex_iterator(svg.begin(), svg.end(), bar), std::sregex_iterator());
    EXPECT_EQ(bars, 3 * 11 - 1);
    // The bar that can't be drawn is replaced by a text, so a ratio of zero isn't mistaken for a
    // gap in the chart.
    EXPECT_NE(svg.find(">n/a</text>"), std::string::npos);
    for (const char* mwips : {">3672</text>", ">1836</text>", ">7344</text>"})
        EXPECT_NE(svg.find(mwips), std::string::npos) << mwips;
    // Each named by its label, else its file and line; the machines differ, so each has its own.
    EXPECT_NE(
        svg.find(
            "#3 Whets.txt:31 | 2026-12-15 08:00:00 | &lt;Evil &amp; Co&gt; 1 2 MHz | MWIPS 7344"),
        std::string::npos);
    EXPECT_NE(svg.find("#1 Whets.txt:1 | 2026-12-13 19:19:59 | AMD 00B00F21 2096 MHz, Linux 6.18 | "
                       "MWIPS 3672 | baseline"),
              std::string::npos);
    EXPECT_NE(svg.find("#2 gcc -O3 | 2026-12-14 08:00:00 | AMD"), std::string::npos);
    // The machine's text comes from the file, so its angle brackets must be escaped wherever it is
    // written; a raw one would break the SVG or add elements to it.
    EXPECT_EQ(svg.find("<Evil"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// Many reports: one row per report, each with its own colour, its label on a
// line of its own; past the limit, the first ones and a note.
TEST(SvgChart, ManyReportsOneRowEachAndTheFirst200PastThat)
{
    const std::vector<StoredReport> three = three_reports();
    const struct {
        size_t reports;
        size_t drawn;
        bool rows;
    } cases[] = {{3, 3, false},  {6, 6, false},    {7, 7, true},
                 {40, 40, true}, {200, 200, true}, {5000, 200, true}};
    for (const auto& c : cases) {
        std::vector<StoredReport> reports;
        // Only the first two reports are repeated: the third has a Gmean of zero and so one bar
        // fewer, which would upset the count of drawn times eleven below.
        for (size_t i = 0; i < c.reports; ++i) reports.push_back(three[i % 2]);
        std::ostringstream out;
        EXPECT_EQ(write_svg_chart(out, reports, 0), c.drawn) << c.reports;
        const std::string svg = out.str();
        // The size is asked for with the full count, even 5000, and must equal that of the chart
        // with its 200 drawn, so the limit has to be applied in both functions.
        const SvgSize size = svg_chart_size(c.reports);
        EXPECT_NE(svg.find("width=\"" + std::to_string(size.width) + "\" height=\"" +
                           std::to_string(size.height) + "\""),
                  std::string::npos)
            << c.reports;
        EXPECT_LE(size.width, 1500) << c.reports;
        // A swatch per report drawn, every colour different.
        const std::regex swatch("<rect id=\"swatch-([0-9]+)\" x=\"[0-9]+\" y=\"([0-9]+)\"[^>]* "
                                "fill=\"(#[0-9a-f]{6})\"");
        std::set<std::string> colours, rows;
        size_t swatches = 0;
        // The groups of each match are the swatch's number, its y and its colour. As many
        // different y values as swatches means that no two labels share a line.
        for (auto m = std::sregex_iterator(svg.begin(), svg.end(), swatch);
             m != std::sregex_iterator(); ++m) {
            ++swatches;
            colours.insert((*m)[3]);
            rows.insert((*m)[2]);
        }
        EXPECT_EQ(swatches, c.drawn) << c.reports;
        EXPECT_EQ(colours.size(), c.drawn) << c.reports;
        EXPECT_EQ(rows.size(), c.drawn) << c.reports << ": labels share a line";
        EXPECT_EQ(count_of(svg, "<title>#"), c.drawn * summary_figure_count) << c.reports;
        // Up to 6 reports the legend line spells out the MWIPS; from 7 on the chart has a row for
        // each report and that text is gone. The cases 6 and 7 hold the switch in place.
        EXPECT_EQ(svg.find(" | MWIPS ") != std::string::npos, !c.rows) << c.reports;
        const std::string note =
            "Only the first 200 of " + std::to_string(c.reports) + " reports are drawn";
        EXPECT_EQ(svg.find(note) != std::string::npos, c.drawn < c.reports) << c.reports;
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    }
}

TEST(SvgChart, ReportColoursAllDifferAndNeighboursInHueDifferInLightness)
{
    std::set<std::string> colours;
    for (size_t i = 0; i < chart_report_limit; ++i) {
        const std::string colour = report_colour(i);
        ASSERT_TRUE(std::regex_match(colour, std::regex("#[0-9a-f]{6}"))) << colour;
        colours.insert(colour);
    }
    EXPECT_EQ(colours.size(), chart_report_limit);
    // The first eight: Okabe and Ito's, apart for the common colour-vision deficiencies.
    EXPECT_EQ(report_colour(0), "#0072b2");
    EXPECT_EQ(report_colour(7), "#000000");
    // After them, golden-angle hues come back close 21 steps on: the lightness differs there.
    auto lightness = [](const std::string& colour) {
        // Skips the "#" and reads the rest as one hexadecimal number. Shifts bind tighter than &,
        // so the green byte is (rgb >> 8) & 255. The result is the largest plus the smallest
        // channel, twice the HSL lightness on a scale to 510: #0072b2 gives 178 + 0 = 178.
        const long rgb = std::strtol(colour.c_str() + 1, nullptr, 16);
        const long r = rgb >> 16, g = rgb >> 8 & 255, b = rgb & 255;
        return std::max({r, g, b}) + std::min({r, g, b});
    };
    // 21 steps of the golden angle, about 137.5 degrees, make 2887.7, or 8 full turns and 7.7
    // degrees, too close to tell apart by hue. The first eight colours are a fixed list and are
    // left out.
    for (size_t i = 8; i + 21 < 60; ++i)
        EXPECT_GT(std::abs(lightness(report_colour(i)) - lightness(report_colour(i + 21))), 40)
            << i << " " << report_colour(i) << " " << report_colour(i + 21);
}

// The scale is chosen from the ratios drawn: at 30 reports 2 % apart, each
// row names its report and the 2 % shows as a bar of several pixels, with
// ticks a per cent apart; the machine is named only where machines differ.
TEST(SvgChart, AFewPerCentShowAtThirtyReports)
{
    const StoredReport one = three_reports()[0];
    std::vector<StoredReport> reports(30, one);
    // Every second report is 2 % slower in all figures, so the ratios are only 1 and 0.98 and the
    // scale has to close in on them. All share one machine, whose name must then not appear.
    for (size_t i = 0; i < reports.size(); ++i) {
        reports[i].label = "build " + std::to_string(i + 1);
        if (i % 2 == 1)
            for (double& figure : reports[i].figures) figure *= 0.98;
    }
    std::ostringstream out;
    write_svg_chart(out, reports, 0);
    const std::string svg = out.str();
    EXPECT_NE(svg.find(">#30 build 30<"), std::string::npos);
    EXPECT_EQ(svg.find("AMD 00B00F21"), std::string::npos);
    EXPECT_NE(svg.find(">0.98</text>"), std::string::npos);
    const std::regex bar(
        "<rect x=\"[0-9.]+\" y=\"[0-9.]+\" width=\"([0-9.]+)\"[^>]*><title>#2 MWIPS");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(svg, found, bar));
    // On a logarithmic scale fixed at 0.5 to 2, this bar would have ln(1 / 0.98) / ln 4, or 1.5 %
    // of the width.
    EXPECT_GE(std::stod(found[1]), 10.0) << "a 2 % slower bar";
}

TEST(SvgChart, ScaleCoversTheRatiosOnALogScale)
{
    std::vector<StoredReport> reports = three_reports();
    // Drops the report with the zero Gmean. With the second as baseline no ratio is below 1, yet
    // the tick at 0.5 is expected: the scale extends to both sides of 1.
    reports.resize(2);
    std::ostringstream out;
    write_svg_chart(out, reports, 1);  // ratios 1 and 2
    const std::string svg = out.str();
    for (const char* tick : {">1</text>", ">2</text>", ">0.5</text>"})
        EXPECT_NE(svg.find(tick), std::string::npos) << tick;
    EXPECT_NE(svg.find("ratios to report #2"), std::string::npos);
}

}  // namespace

// Text from a file in a cell: a spreadsheet takes none of it for a formula,
// and a forge renders no HTML of it.
TEST(ComparisonCsv, CellsAreNeverFormulasNorHtml)
{
    struct Case {
        const char* label;
        const char* csv_cell;
        const char* markdown_cell;
    };
    // A cell starting with =, +, -, @ or a tab gets an apostrophe in front and quotes around it in
    // the CSV; HTML passes through there unchanged. In Markdown it is the other way round:
    // formulas pass, but a "<" that could open a tag or comment, an "&" that starts an entity and
    // a "|" that would end the cell are escaped. "<0.001" and a lone "&" can do none of this and
    // stay readable.
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"",
         "| =HYPERLINK(\"http://x\",\"y\") |"},
        {"+1+cmd", "\"'+1+cmd\"", "| +1+cmd |"},
        {"-2+3", "\"'-2+3\"", "| -2+3 |"},
        {"@SUM(A1)", "\"'@SUM(A1)\"", "| @SUM(A1) |"},
        {"\tx", "\"'\tx\"", ""},
        {"<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>",
         "| &lt;img src=x onerror=alert(1)> |"},
        {"a|b &amp; <!-- c", "a|b &amp; <!-- c", "| a\\|b &amp;amp; &lt;!-- c |"},
        {"p <0.001 & 3 > 2", "p <0.001 & 3 > 2", "| p <0.001 & 3 > 2 |"},
    };
    for (const Case& c : cases) {
        std::vector<StoredReport> reports = three_reports();
        reports[0].label = c.label;
        std::ostringstream csv, markdown;
        write_comparison_csv(csv, reports, 0);
        const std::vector<std::string> rows = csv_records(csv.str());
        ASSERT_GE(rows.size(), 2u);
        // The label is the last column, so the end of the record is the cell under test.
        EXPECT_EQ(rows[1].substr(rows[1].size() - std::strlen(c.csv_cell)), c.csv_cell) << c.label;
        write_comparison_markdown(markdown, reports, 0, {2});
        EXPECT_NE(markdown.str().find(c.markdown_cell), std::string::npos) << c.label << "\n"
                                                                           << markdown.str();
    }
    // Numbers stay numbers: a negative one is not a formula.
    MarkupTable table;
    table.add_column("n");
    // The leading minus alone must not decide: "-1.5" is a number as a whole and stays bare, while
    // "-2+3" above is not and gets the apostrophe.
    table.rows.push_back({"-1.5"});
    std::ostringstream out;
    write_csv(out, table);
    EXPECT_EQ(out.str(), "n\r\n-1.5\r\n");
}
