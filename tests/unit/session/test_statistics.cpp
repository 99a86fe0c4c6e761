// Statistics over repeated runs, and the table and warning they print.
#include "output/statistics_table.h"
#include "session/statistics.h"
#include "loops/loop_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using namespace whetstone;

namespace {

// The statistics' table of the runs, as the console gets it.
std::string statistics_text(const std::vector<RunFigures>& runs)
{
    std::ostringstream out;
    // The first run is passed beside the statistics, so runs must hold at least one: runs[0] of an
    // empty vector is undefined.
    write_statistics(out, session_statistics(runs), runs[0]);
    return out.str();
}

TEST(Statistics, MedianMinMaxMeanSpreadAndDeviation)
{
    const struct {
        std::vector<double> values;
        // The deviation divides by n - 1: for 4, 1, 3, 2 the squares add up to 5, giving sqrt(5 /
        // 3). The spread is (max - min) / median, here 3 / 2.5 = 1.2, and is not the MAD figure
        // the verdict uses.
        double median, min, max, mean, stddev, spread;
    } cases[] = {
        {{5.0}, 5, 5, 5, 5, 0, 0},        // a single run
        {{3, 1, 2}, 2, 1, 3, 2, 1, 1.0},  // odd count, unsorted
        {{4, 1, 3, 2},
         2.5,
         1,
         4,
         2.5,
         std::sqrt(5.0 / 3),
         1.2},                             // even count: mean of the middle two
        {{7, 7, 7, 7}, 7, 7, 7, 7, 0, 0},  // no spread
        {{100, 103, 97, 100, 101}, 100, 97, 103, 100.2, std::sqrt(18.8 / 4), 0.06},
        {{-1, 0, 1}, 0, -1, 1, 0, 1, NAN},  // median 0: no spread can be told
    };
    for (const auto& c : cases) {
        const Statistics s = describe(c.values);
        SCOPED_TRACE(testing::PrintToString(c.values));
        EXPECT_EQ(s.count, static_cast<int>(c.values.size()));
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        EXPECT_NEAR(s.stddev, c.stddev, 1e-12);
        // NaN equals nothing, not even itself, so the case without a spread needs its own check.
        if (std::isnan(c.spread)) {
            EXPECT_TRUE(std::isnan(s.spread));
        } else {
            EXPECT_NEAR(s.spread, c.spread, 1e-15);
        }
    }
}

// The same convention as median(): no values, no figures.
TEST(Statistics, NoValuesGiveNoFigures)
{
    const Statistics s = describe({});
    EXPECT_EQ(s.count, 0);
    // NaN rather than 0 keeps "nothing measured" apart from a measured zero.
    for (double figure : {s.median, s.min, s.max, s.mean, s.stddev, s.spread})
        EXPECT_TRUE(std::isnan(figure));
}

RunFigures run_with(double mwips, double rate)
{
    RunFigures run;
    // Clearing by bytes is valid only while RunFigures stays a plain struct; a member such as
    // std::string would be destroyed by it. Entry 0 of the arrays stays zero, as loops count from
    // 1.
    std::memset(&run, 0, sizeof run);
    for (int n = 1; n <= 8; ++n) {
        // strcpy does not check the length: a heading in loop_info has to fit the array here with
        // its closing zero.
        std::strcpy(run.heading[n], loop_info[n].heading);
        run.rate_kind[n] = loop_info[n].rate_kind;
        run.rate[n] = rate * n;
    }
    run.mwips = mwips;
    return run;
}

TEST(Statistics, EachLoopAndMwipsOverTheRuns)
{
    // The run with the highest MWIPS has the lowest rate, so the test fails if loop figures are
    // picked by the order of the MWIPS. Loop n has rates 10n, 30n and 20n, with a median of 20n.
    const std::vector<RunFigures> runs = {run_with(100, 10), run_with(90, 30), run_with(95, 20)};
    const SessionStatistics s = session_statistics(runs);
    EXPECT_EQ(s.mwips.median, 95);
    EXPECT_EQ(s.mwips.min, 90);
    EXPECT_EQ(s.mwips.max, 100);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(s.loops[n].median, 20.0 * n);
        EXPECT_EQ(s.loops[n].min, 10.0 * n);
        EXPECT_EQ(s.loops[n].max, 30.0 * n);
    }
}

// The warning follows the verdict's spread, 1.4826 x MAD / median over
// 1.5 %: runs 100 - d, 100 and 100 + d have a MAD of d, so d of 1.0117 is the edge.
TEST(Statistics, TableWithUnitsAndAWarningOnlyAboveTheSpreadLimit)
{
    const struct {
        // On either side of the edge, 1.0 gives 1.48 % and 1.02 gives 1.51 %. The table's own last
        // column would show about 2 % for both, so it cannot be what sets off the warning.
        double deviation;
        bool warned;
    } cases[] = {{1.0, false}, {1.02, true}, {0, false}, {50, true}};
    for (const auto& c : cases) {
        const std::vector<RunFigures> runs = {run_with(100 - c.deviation, 1), run_with(100, 1),
                                              run_with(100 + c.deviation, 1)};
        const std::string text = statistics_text(runs);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("Statistics of 3 runs"), std::string::npos);
        // The line breaks at both ends pin the whole row: median, minimum, maximum, spread. The
        // rates are equal in the three runs, so the loops show 0.00% however far the MWIPS move.
        EXPECT_NE(
            text.find("\nN1 floating point MFLOPS       1.000       1.000       1.000   0.00%\n"),
            std::string::npos);
        EXPECT_NE(
            text.find("\nN8 exp,sqrt etc.  MOPS         8.000       8.000       8.000   0.00%\n"),
            std::string::npos);
        const bool warned = text.find("Warning: MWIPS varied by") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
        if (warned) {
            EXPECT_NE(text.find("figures are not reliable."), std::string::npos);
        }
    }
}

TEST(Statistics, MwipsLineShowsMedianMinMaxAndSpread)
{
    const std::vector<RunFigures> runs = {run_with(200, 1), run_with(190, 1), run_with(210, 1)};
    const std::string text = statistics_text(runs);
    // The 20 blanks stand where loop rows have their heading and unit, so the figures line up in
    // the same columns. The spread is (210 - 190) / 200 = 10 %.
    EXPECT_NE(text.find("\nMWIPS" + std::string(20, ' ') +
                        "    200.000     190.000     210.000  10.00%\n"),
              std::string::npos)
        << text;
}

}  // namespace
