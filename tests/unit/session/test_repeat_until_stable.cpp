// The rule of --repeat auto: when the runs are stable enough, or too many.
#include "session/repeat_until_stable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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
    // A looser target stops sooner; but never on runs whose spread the
    // verdict would call an estimate (1.4826 x MAD / median over 1.5 %).
    StabilityTarget loose;
    loose.target_pct = 15;
    EXPECT_EQ(check_stability({1000, 1008, 992, 1009, 991, 1000, 1008, 992}, loose).stop,
              StopReason::stable);
    EXPECT_EQ(check_stability({1000, 1100, 900, 1050, 950, 1000, 1020, 980}, loose).stop,
              StopReason::not_yet);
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

// The stop rule pinned over fixed series: after every prefix of each
// series, where the rule stood. Steady runs 0.1 % apart settle, but not before
// the least number of runs, and only when the settled checks came in a row.
TEST(RepeatUntilStable, NeverBeforeTheLeastRunsAndOnlyAfterSettledChecksInARow)
{
    const StabilityTarget target;
    const std::vector<double> steady = {1000, 1001, 999,  1000, 1001, 999,  1000, 1001,
                                        999,  1000, 1001, 999,  1000, 1001, 999};
    int first_stop = 0;
    for (size_t runs = 1; runs <= steady.size(); ++runs) {
        const std::vector<double> prefix(steady.begin(), steady.begin() + runs);
        const StabilityCheck check = check_stability(prefix, target);
        if (check.stop == StopReason::stable && first_stop == 0) first_stop = int(runs);
        if (int(runs) < target.least_runs) {
            EXPECT_EQ(check.stop, StopReason::not_yet) << runs;
        }
    }
    // The interval needs six runs, and then three settled checks in a row.
    EXPECT_EQ(first_stop, 8);
    // One wild run among them restarts the count of settled checks: held
    // three times after it, not counted across it.
    std::vector<double> broken(steady.begin(), steady.begin() + 7);
    broken.push_back(1100);
    for (int k = 0; k < 3; ++k) {
        const StabilityCheck check = check_stability(broken, target);
        EXPECT_EQ(check.stop, StopReason::not_yet) << broken.size();
        broken.push_back(steady[broken.size()]);
    }
    // More settled checks than needed still stop: the rule is not a count
    // that passes its target and forgets.
    EXPECT_EQ(check_stability(steady, target).stop, StopReason::stable);
    StabilityTarget longer = target;
    longer.hold_runs = 20;
    EXPECT_EQ(check_stability(steady, longer).stop, StopReason::not_yet);
    longer.least_runs = 16;
    longer.hold_runs = 1;
    EXPECT_EQ(check_stability(steady, longer).stop, StopReason::not_yet);
}

// Never settled while the trend or the drift test sees one: runs that keep
// rising by 0.05 % each, narrow as their interval is, and a warm-up that
// still moves when the interval is narrow enough.
TEST(RepeatUntilStable, NeverSettlesWhileATrendIsSeen)
{
    const StabilityTarget target;
    std::vector<double> rising;
    for (int k = 0; k < 30; ++k) {
        rising.push_back(1000 * (1 + 0.0005 * k) + (k % 2 ? 0.2 : -0.2));
        const StabilityCheck check = check_stability(rising, target);
        EXPECT_NE(check.stop, StopReason::stable) << rising.size();
        if (check.interval.count >= target.trend_least_runs) {
            EXPECT_LT(check.trend_p, 0.25);
        }
    }
    // The settled check alone, with no window cut short (a trend can then
    // end no run's place in it) and the drift test not asked: the same
    // rising runs never settle, which they would if the check did not ask
    // for the trend test's p.
    StabilityTarget whole = target;
    whole.trend_least_runs = 100;
    whole.settled_drift_p = 0;
    EXPECT_EQ(check_stability(rising, whole).stop, StopReason::most_runs);
    EXPECT_LT(check_stability(rising, whole).trend_p, whole.settled_trend_p);
    whole.settled_trend_p = 0;
    EXPECT_EQ(check_stability(rising, whole).stop, StopReason::stable);

    // A warm-up of -1.5 % decaying with a time constant of three runs, with
    // runs +/-0.1 % apart (a fixed series of the same uniform draws on every
    // platform): not settled while the window's runs still hint at its
    // movement, and when it settles, the window has left the first runs.
    std::mt19937 draws(40);
    std::vector<double> warming;
    for (int k = 0; k < 30; ++k) {
        const double noise = (static_cast<double>(draws() % 2001) - 1000) / 1000 * 0.001;
        warming.push_back(1000 * (1 - 0.015 * std::exp(-k / 3.0)) * (1 + noise));
        const StabilityCheck check = check_stability(warming, target);
        if (check.stop != StopReason::stable) continue;
        EXPECT_GE(check.trend_p, target.settled_trend_p);
        EXPECT_GE(check.drift_p, target.settled_drift_p);
        EXPECT_GE(check.first_run, 3) << warming.size();
        EXPECT_GT(check.interval.high, 999.0);  // the level it settles at, 1000, within reach
        break;
    }
    EXPECT_EQ(check_stability(warming, target).stop, StopReason::stable);
}

// The window's spread is the verdict's: a session cannot stop "settled" on
// runs that the verdict calls an estimate for their spread.
TEST(RepeatUntilStable, SettledOnlyWithinTheVerdictsSpread)
{
    StabilityTarget wide;
    wide.target_pct = 50;
    std::vector<double> runs;
    for (int k = 0; k < 30; ++k) runs.push_back(k % 2 ? 1020 : 980);  // MAD 2 %: 3 %
    const StabilityCheck check = check_stability(runs, wide);
    EXPECT_EQ(check.stop, StopReason::most_runs);
    EXPECT_NEAR(check.spread, 1.4826 * 20 / 1000, 1e-9);
    EXPECT_EQ(wide.spread_limit, verdict_spread_limit);
}

}  // namespace
