// The report blocks: summary figures, ratings and the numeric self-check.
#include "driver/driver.h"
#include "fakes/fake_platform.h"
#include "fakes/loop_table.h"
#include "loops/loops.h"
#include "test_support.h"

using namespace whetstone;

namespace {

// Each test puts known speeds or results into the global LoopResults, calls capture_run_figures so
// that run takes them up, and then has write_summary or run_self_check append text to the report,
// which is compared with the exact characters expected. The capture has to come after the last
// change to LoopResults and before the writing. The fixture opens a report for each test, and
// table-driven tests that need an empty one start another for every case.
const char summary_headings[] =
    " MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal\r\n"
    "  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS\r\n";

class Report : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        reset_fake_platform();
        // LoopResults is global, so figures from an earlier test would otherwise carry over.
        std::memset(&LoopResults, 0, sizeof LoopResults);
        ASSERT_TRUE(open_results_file(run));
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the file is closed before the directory set up ahead of it is
        // torn down.
        close_results_file(run);
        ScratchDirectory::TearDown();
    }

    // A new report, as in a new run.
    void fresh_report()
    {
        // Only the file and LoopResults start afresh; run keeps its settings, so a case must
        // assign each one it depends on.
        close_results_file(run);
        std::memset(&LoopResults, 0, sizeof LoopResults);
        ASSERT_TRUE(open_results_file(run));
    }

    // Returns only what this call appended. An offset is kept rather than a pointer, and
    // report_text is asked again after the write.
    std::string figure_text(double figure)
    {
        const size_t before = std::strlen(report_text(run));
        write_figure(run, figure);
        return std::string(report_text(run) + before);
    }

    // Replaces the whole table, so a test that zeroes a single speed must do so afterwards.
    void set_speeds(double mflops, double mops)
    {
        LoopResults = LoopTable()
                          .summary_speeds(mflops, mflops, mflops, mops, mops, mops, mops, mops)
                          .table();
    }

    // Loops are numbered from 1, so bits[0] is not read. Bit patterns give the exact doubles, with
    // no decimal conversion.
    void set_results_to_answers(const uint64_t bits[9])
    {
        for (int n = 1; n <= 8; ++n) LoopResults.result[n] = from_bits(bits[n]);
    }

    RunState run;
};

// The limits are strict and apply before rounding: above 100 no decimals, above 10 one, above 1
// two, otherwise three. So 99.96 gets one decimal and rounds to 100.0, while 100.01 becomes a bare
// 100.
TEST_F(Report, FigureFormatDependsOnTheUnformattedValue)
{
    const struct {
        double figure;
        const char* text;
    } cases[] = {
        {100.0, "  100.0"},     {100.01, "    100"},
        {10.0, "  10.00"},      {10.04, "   10.0"},
        {1.0, "  1.000"},       {1.0001, "   1.00"},
        {0.5, "  0.500"},       {0.0, "  0.000"},
        {99.96, "  100.0"},     {-2.5, " -2.500"},
        {9999999.0, "9999999"}, {12345678.0, "12345678"},  // too wide: written whole
    };
    for (const auto& c : cases) EXPECT_EQ(figure_text(c.figure), c.text) << c.figure;
}

TEST_F(Report, SummaryColumnsInHeadingOrder)
{
    // Distinct figures in every column, so a swapped column shows.
    LoopResults = LoopTable().summary_speeds(1.5, 2.5, 3.5, 5.5, 8.5, 40.0, 30.0, 70.0).table();
    run.mwips = 1234.4;
    capture_run_figures(run);
    write_summary(run);
    const double gmean = std::pow(1.5 * 2.5 * 3.5, 0.3333333333333333);
    // The Vax figure uses only the Fixpt, If and Equal speeds: 5 times the cube root of 84000,
    // about 219. Cos and Exp stay out of it.
    const double vax = 5.0 * std::pow(40.0 * 30.0 * 70.0, 0.3333333333333333);
    char figures[128];
    std::snprintf(figures, sizeof figures,
                  "%7.2f%7.0f%7.0f%7.2f%7.2f%7.2f%7.2f%7.2f%7.1f%7.1f%7.1f", gmean, vax, 1234.4,
                  1.5, 2.5, 3.5, 5.5, 8.5, 40.0, 30.0, 70.0);
    EXPECT_EQ(std::string(report_text(run)), std::string(summary_headings) + figures + "\r\n\r\n");
    EXPECT_EQ(std::strlen(figures), 77u);  // eleven fields of seven characters
}

// Loops 1, 2 and 6 feed the geometric mean, loops 3, 4 and 7 the Vax figure. The composite without
// the zero must keep its value: 6.00 from three sixes, or 5 * 4 = 20.0 from three fours.
TEST_F(Report, AZeroSpeedMakesItsCompositeFigureZero)
{
    const struct {
        int loop;
        bool is_mflops;
    } cases[] = {{1, true}, {2, true}, {6, true}, {3, false}, {4, false}, {7, false}};
    for (const auto& c : cases) {
        fresh_report();
        set_speeds(6.0, 4.0);
        (c.is_mflops ? LoopResults.mflops : LoopResults.mops)[c.loop] = 0.0;
        capture_run_figures(run);
        write_summary(run);
        // sizeof counts the terminating null, hence the - 1 to land on the first figure.
        const std::string figures =
            std::string(report_text(run)).substr(sizeof summary_headings - 1);
        const std::string gmean = figures.substr(0, 7), vax = figures.substr(7, 7);
        EXPECT_EQ(c.is_mflops ? gmean : vax, "  0.000") << c.loop;
        EXPECT_EQ(c.is_mflops ? vax : gmean, c.is_mflops ? "   20.0" : "   6.00") << c.loop;
    }
}

// A setting counts by its leading number: blanks, a plus sign, leading zeros and trailing text are
// accepted, but "x1" and the empty string do not read as one.
TEST_F(Report, RatingsOnlyWhenBothSettingsReadOne)
{
    const struct {
        const char* setting_1;
        const char* setting_2;
        bool written;
    } cases[] = {
        {"2", "1", false},  {"1", "1", true},   {" +1", "1x", true}, {"1", "2", false},
        {"x1", "1", false}, {"01", " 1", true}, {"", "1", false},
    };
    for (const auto& c : cases) {
        fresh_report();
        run.ratings_setting_1 = c.setting_1;
        run.ratings_setting_2 = c.setting_2;
        set_speeds(50.0, 40.0);
        capture_run_figures(run);
        write_summary(run);
        const std::string report = report_text(run);
        const std::string ratings =
            " Vintrel Benchmark Ratings for Tollmark.txt where 100 MHz Pentium = 100\r\n"
            " Integer Whets 206, Float Whets 299\r\n\r\n";
        // The first blank line ends the figures, since the headings hold only single line breaks.
        // If nothing follows, substr starts at the end and gives an empty string.
        const size_t figures_end = report.find("\r\n\r\n") + 4;
        EXPECT_EQ(report.substr(figures_end), c.written ? ratings : "")
            << '"' << c.setting_1 << "\" \"" << c.setting_2 << '"';
    }
}

TEST_F(Report, ResultsAsExpectedGiveOneLine)
{
    set_results_to_answers(answer_set_2);
    capture_run_figures(run);
    run_self_check(run);
    EXPECT_STREQ(report_text(run), " Numeric results were as expected\r\n");
}

TEST_F(Report, TheLoopsOwnResultsPassTheSelfCheck)
{
    // Calibration attempt 1 is the one that stores the loops' results.
    run_loops(1, 100, 1);
    capture_run_figures(run);
    run_self_check(run);
    const std::string text = report_text(run);
    // Keeps size() - 2 from wrapping round on an empty report.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.find("\r\n"), text.size() - 2) << text;  // one line
    EXPECT_TRUE(is_own_results_self_check(text.substr(0, text.size() - 2)));
}

// The results are changed in the order 7, 3, 4 to show that the report follows test numbers.
TEST_F(Report, EachDifferingResultIsReportedInTestOrder)
{
    set_results_to_answers(answer_set_2);
    LoopResults.result[7] = 2.0;
    LoopResults.result[3] = 0.0;
    // The nearest double is about 12.00000000000009948; the report shows 16 significant digits and
    // fills up with zeros, giving 12.00000000000010000.
    LoopResults.result[4] = 12.0 + 1e-13;
    capture_run_figures(run);
    run_self_check(run);
    EXPECT_STREQ(report_text(run),
                 " Test 3 Non-standard result was      0.00000000000000000 instead "
                 "of      1.00000000000000000\r\n"
                 " Test 4 Non-standard result was     12.00000000000010000 instead "
                 "of     12.00000000000000000\r\n"
                 " Test 7 Non-standard result was      2.00000000000000000 instead "
                 "of      3.00000000000000000\r\n");
}

// Tests 3, 4 and 7 have the same answers in both sets and so give no line. Test 6 differs by only
// about 2e-9 and is still reported.
TEST_F(Report, AnswerSetOneComparesWithTheSinglePrecisionAnswers)
{
    run.precision_setting = "1";
    set_results_to_answers(answer_set_2);
    capture_run_figures(run);
    run_self_check(run);
    EXPECT_STREQ(report_text(run),
                 " Test 1 Non-standard result was     -1.12398255667391900 instead "
                 "of     -1.12475025653839100\r\n"
                 " Test 2 Non-standard result was     -1.12187079889284400 instead "
                 "of     -1.12274754047393800\r\n"
                 " Test 5 Non-standard result was      0.49902937281515140 instead "
                 "of      0.49904659390449520\r\n"
                 " Test 6 Non-standard result was      0.99999987890802820 instead "
                 "of      0.99999988079071040\r\n"
                 " Test 8 Non-standard result was      0.75100163018457870 instead "
                 "of      0.75110864639282230\r\n");
}

TEST_F(Report, ResultsTooWideForTheirTextAreReportedWithoutOverflow)
{
    set_results_to_answers(answer_set_2);
    // With 17 decimals this would take 320 characters; the report uses exponent form,
    // right-aligned in the usual 24.
    LoopResults.result[1] = -1e300;
    // NaN compares unequal to everything, so it must be reported. Its spelling varies between C
    // libraries, so only the start of the line is checked.
    LoopResults.result[8] = std::nan("");
    capture_run_figures(run);
    run_self_check(run);
    const std::string report = report_text(run);
    EXPECT_NE(report.find(" Test 1 Non-standard result was  -1.000000000000000e+300 instead of     "
                          "-1.12398255667391900\r\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(" Test 8 Non-standard result was "), std::string::npos);
    EXPECT_EQ(report.find("as expected"), std::string::npos);
}

}  // namespace
