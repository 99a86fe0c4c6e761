// The comparison table, its CSV form and the SVG chart, from reports read
// back as the program wrote them.
#include "compare_support.h"

#include "compare/comparison_table.h"
#include "compare/svg_chart.h"

#include <cmath>
#include <regex>

namespace {

std::vector<StoredReport> three_reports()
{
    ReportText fast, slow, cut;
    slow.date = "Mon Dec 14 08:00:00 2026";
    slow.figures = "    573   6325   1836    822    607    377   48.8   26.6   1949   2633    394";
    slow.self_check = {" Test 2 Non-standard result was     -1.12187079889284425 instead of     "
                       "-1.12187079889284402",
                       " Test 6 Non-standard result was      0.99999987890802811 instead of      "
                       "0.99999987890802822"};
    slow.notes = {" Non-standard target time: 2 seconds per run, not 10"};
    cut.date = "Tue Dec 15 08:00:00 2026";
    cut.figures = "  0.000   6325   7344    822    607    377   48.8   26.6   1949   2633    394";
    cut.self_check = {};
    cut.system_lines = false;
    std::string text = crlf(fast.text() + slow.text());
    text += crlf(cut.text()).substr(0, crlf(cut.text()).find("\r\n\r\n\r\n") + 2);
    ReadBack back = read_back(text);
    EXPECT_EQ(back.reports.size(), 3u) << back.warning_text();
    return back.reports;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    return lines;
}

std::string table(const std::vector<StoredReport>& reports, size_t baseline)
{
    std::ostringstream out;
    write_comparison_table(out, reports, baseline);
    return out.str();
}

TEST(ComparisonTable, ARowPerReportWithItsRatiosToTheBaselineUnderIt)
{
    const std::vector<StoredReport> reports = three_reports();
    ASSERT_EQ(reports.size(), 3u);
    const std::vector<std::string> lines = lines_of(table(reports, 0));
    const std::vector<std::string> expected = {
        " # Date                Machine                             MWIPS  MFLOPS     Vax  MFLOPS  "
        "MFLOPS  MFLOPS     Cos     Exp   Fixpt      If   Equal  Self-check Notes      Source",
        "                                                                   Gmean    MIPS       1  "
        "     2       3    MOPS    MOPS    MOPS    MOPS    MOPS",
        " 1 2026-12-13 19:19:59 AMD 00B00F21 2096 MHz, Linux 6.18    3672    1147   12651    1645  "
        "  1214     755    97.6    53.2    3899    5267     789  ok                    Whets.txt:1",
        "   ratio to #1                                             1.000   1.000   1.000   1.000  "
        " 1.000   1.000   1.000   1.000   1.000   1.000   1.000",
        " 2 2026-12-14 08:00:00 AMD 00B00F21 2096 MHz, Linux 6.18    1836     573    6325     822  "
        "   607     377    48.8    26.6    1949    2633     394  tests 2,6  target 2 s "
        "Whets.txt:15",
        "   ratio to #1                                             0.500   0.500   0.500   0.500  "
        " 0.500   0.499   0.500   0.500   0.500   0.500   0.499",
        " 3 2026-12-15 08:00:00 (no system lines)                    7344   0.000    6325     822  "
        "   607     377    48.8    26.6    1949    2633     394  ?                     "
        "Whets.txt:31",
        "   ratio to #1                                             2.000   0.000   0.500   0.500  "
        " 0.500   0.499   0.500   0.500   0.500   0.500   0.499",
    };
    EXPECT_EQ(lines, expected);
}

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
    EXPECT_TRUE(std::isnan(figure_ratio(reports[0], reports[2], 0)));
    EXPECT_EQ(figure_ratio(reports[2], reports[0], 0), 0.0);
}

TEST(ComparisonTable, OneReportHasNoRatioRow)
{
    std::vector<StoredReport> reports = three_reports();
    reports.resize(1);
    EXPECT_EQ(lines_of(table(reports, 0)).size(), 3u);
}

TEST(ComparisonCsv, SameRowsWithFullFiguresAndQuotedFields)
{
    std::vector<StoredReport> reports = three_reports();
    ASSERT_EQ(reports.size(), 3u);
    reports[1].figures[mwips_figure] = 1836.25;  // as a JSON document gives it, unrounded
    reports[1].figures[5] = 270;                 // not 2.7e+02
    reports[1].figures[8] = 1e-7;
    reports[1].file = "lab \"b\".txt";
    std::ostringstream out;
    write_comparison_csv(out, reports, 0);
    const std::vector<std::string> lines = lines_of(out.str());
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
    EXPECT_EQ(lines[5].substr(0, 60),
              "3,figures,2026-12-15 08:00:00,(no system lines),7344,0,6325,");
}

TEST(SvgChart, BarsPerReportAndFigureLegendAndMwipsValues)
{
    std::vector<StoredReport> reports = three_reports();
    ASSERT_EQ(reports.size(), 3u);
    reports[2].cpu_line = " CPU <Evil & Co>, Features Code 0, Model Code 1, 2 MHz";
    std::ostringstream out;
    write_svg_chart(out, reports, 0);
    const std::string svg = out.str();

    const SvgSize size = svg_chart_size(3);
    EXPECT_NE(svg.find("width=\"" + std::to_string(size.width) + "\" height=\"" +
                       std::to_string(size.height) + "\""),
              std::string::npos);
    // Eleven bars for each report, less report 3's Gmean, whose ratio is 0.
    const std::regex bar("<rect [^>]*fill=\"#[0-9a-f]{6}\"><title>");
    const auto bars =
        std::distance(std::sregex_iterator(svg.begin(), svg.end(), bar), std::sregex_iterator());
    EXPECT_EQ(bars, 3 * 11 - 1);
    EXPECT_NE(svg.find(">n/a</text>"), std::string::npos);
    for (const char* mwips : {">3672</text>", ">1836</text>", ">7344</text>"})
        EXPECT_NE(svg.find(mwips), std::string::npos) << mwips;
    EXPECT_NE(svg.find("#3 | 2026-12-15 08:00:00 | &lt;Evil &amp; Co&gt; 1 2 MHz | MWIPS 7344"),
              std::string::npos);
    EXPECT_NE(
        svg.find(
            "#1 | 2026-12-13 19:19:59 | AMD 00B00F21 2096 MHz, Linux 6.18 | MWIPS 3672 | baseline"),
        std::string::npos);
    EXPECT_EQ(svg.find("<Evil"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(SvgChart, ScaleCoversTheRatiosOnALogScale)
{
    std::vector<StoredReport> reports = three_reports();
    reports.resize(2);
    std::ostringstream out;
    write_svg_chart(out, reports, 1);  // ratios 1 and 2
    const std::string svg = out.str();
    for (const char* tick : {">1</text>", ">2</text>", ">0.5</text>"})
        EXPECT_NE(svg.find(tick), std::string::npos) << tick;
    EXPECT_NE(svg.find("ratios to report #2"), std::string::npos);
}

}  // namespace
