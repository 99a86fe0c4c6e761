// The rule of --repeat auto: when the runs are stable enough, or too many.
#include "session/repeat_until_stable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RepeatUntilStable, StopsWhenTheMedianIntervalIsNarrowEnoughOrAtTheMost)
{
    const StabilityTarget target;  // +/-1 %, 5 to 30 runs
    const std::vector<double> steady = {1000, 1002, 998, 1001, 999, 1003, 997};
    const struct {
        std::vector<double> mwips;
        StopReason stop;
        double half_width_pct;  // NaN: no 95 % interval
    } cases[] = {
        // Five steady runs cannot give a 95 % interval: go on.
        {{1000, 1002, 998, 1001, 999}, StopReason::not_yet, NAN},
        // Six: x(1) and x(6) cover 96.9 %; 998..1003 around 1000.5 is +/-0.25 %.
        {{1000, 1002, 998, 1001, 999, 1003}, StopReason::stable, 2.5 / 1000.5 * 100},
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
              "7 runs: the 95 % interval of the median MWIPS is within +/-0.30 % (target +/-1 %)");
    const StabilityTarget few{1, 2, 3};
    EXPECT_EQ(stability_text(check_stability({1000, 1001, 999}, few), few),
              "3 runs, the most allowed: too few for a 95 % interval of the median MWIPS "
              "(target +/-1 %)");
    // A looser target stops sooner.
    EXPECT_EQ(check_stability({1000, 1100, 900, 1050, 950, 1000}, StabilityTarget{15, 5, 30}).stop,
              StopReason::stable);
}

}  // namespace
