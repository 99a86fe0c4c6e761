// The rule of --repeat auto: when the runs are stable enough, or too many.
#include "session/repeat_until_stable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace whetstone;

namespace {

TEST(RepeatUntilStable, StopsWhenTheMedianIntervalIsNarrowEnoughOrAtTheMost)
{
    const StabilityTarget target;  // +/-1 %, 5 to 30 runs
    const std::vector<double> steady = {1000, 1002, 998, 1001, 999, 1003, 997, 1000};
    const struct {
        std::vector<double> mwips;
        StopReason stop;
        double half_width_pct;  // NaN: no 95 % interval
    } cases[] = {
        // Five steady runs cannot give a 95 % interval: go on.
        {{1000, 1002, 998, 1001, 999}, StopReason::not_yet, NAN},
        // Six: x(1) and x(6) cover 96.9 %; 998..1003 around 1000.5 is +/-0.25 %,
        // but that must hold after three runs in a row, not just once.
        {{1000, 1002, 998, 1001, 999, 1003}, StopReason::not_yet, 2.5 / 1000.5 * 100},
        {{1000, 1002, 998, 1001, 999, 1003, 997}, StopReason::not_yet, 3.0 / 1000 * 100},
        {steady, StopReason::stable, 3.0 / 1000 * 100},
        // Noisy: +/-10 %, go on.
        {{1000, 1100, 900, 1050, 950, 1000}, StopReason::not_yet, 100.0 / 1000 * 100},
    };
    for (const auto& c : cases) {
        const StabilityCheck check = check_stability(c.mwips, target);
        EXPECT_EQ(check.stop, c.stop) << c.mwips.size();
        if (std::isnan(c.half_width_pct))
            EXPECT_TRUE(std::isnan(check.half_width_pct));
        else
            EXPECT_NEAR(check.half_width_pct, c.half_width_pct, 1e-9);
    }

    // At the most runs it stops, stable or not, and says which.
    std::vector<double> noisy;
    for (int i = 0; i < 30; ++i) noisy.push_back(i % 2 ? 1300 : 700);
    const StabilityCheck at_most = check_stability(noisy, target);
    EXPECT_EQ(at_most.stop, StopReason::most_runs);
    EXPECT_EQ(stability_text(at_most, target),
              "30 runs, the most allowed: the 95 % interval of the median MWIPS is +/-30.00 %, "
              "wider than the target +/-1 %");
    EXPECT_EQ(stability_text(check_stability(steady, target), target),
              "8 runs: the 95 % interval of the median MWIPS is within +/-0.30 % (target +/-1 %)");
    const StabilityTarget few{1, 2, 3};
    EXPECT_EQ(stability_text(check_stability({1000, 1001, 999}, few), few),
              "3 runs, the most allowed: too few for a 95 % interval of the median MWIPS "
              "(target +/-1 %)");
    // A looser target stops sooner.
    StabilityTarget loose;
    loose.target_pct = 15;
    EXPECT_EQ(check_stability({1000, 1100, 900, 1050, 950, 1000, 1020, 980}, loose).stop,
              StopReason::stable);
}

TEST(RepeatUntilStable, ATrendLeavesTheOlderRunsOut)
{
    const StabilityTarget target;
    // A warm-up that lasts: each run faster than the last. Narrow, but never
    // settled, and the window moves on past the first runs.
    const std::vector<double> rising = {990, 992, 994, 996, 998, 1000, 1002, 1004, 1006, 1008};
    const StabilityCheck warming = check_stability(rising, target);
    EXPECT_EQ(warming.stop, StopReason::not_yet);
    EXPECT_GT(warming.first_run, 0);
    // A step down after six runs: once the trend is seen, the older runs
    // leave the window, and the interval is that of the new level.
    std::vector<double> step = {1000, 1002, 998, 1001, 999, 1001};
    for (int i = 0; i < 14; ++i) step.push_back(i % 2 ? 979 : 981);
    const StabilityCheck after = check_stability(step, target);
    EXPECT_GE(after.first_run, 3);
    EXPECT_LT(after.interval.high, 990);
    EXPECT_EQ(after.stop, StopReason::stable);
    EXPECT_NE(stability_text(after, target).find("runs from run "), std::string::npos)
        << stability_text(after, target);
}

}  // namespace
