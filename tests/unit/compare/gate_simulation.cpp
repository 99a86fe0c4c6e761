// How often --fail-if-slower fails when the true slowdown equals its limit:
// at most 2.5 % is what its 95 % interval promises (one side of it). By
// simulation at the few runs a side where a bootstrap interval covers too
// little (87 % at 3 runs, 94 % at 4): each case draws the baseline's runs
// and the candidate's, the candidate exactly at the limit times the
// baseline's speed, with the noise of a shared machine, and counts how often
// the rank test's exact interval misses the true ratio from below (which
// bounds the gate's failures), and how often the gate itself fails.
#include "compare/significance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace whetstone;

namespace {

// Runs around 1000 MWIPS with 1 % of noise, in a heavier tail than normal.
std::vector<double> runs(std::mt19937_64& engine, size_t count, double speed)
{
    std::student_t_distribution<double> noise(4);
    std::vector<double> values;
    for (size_t i = 0; i < count; ++i) values.push_back(1000 * speed * (1 + 0.01 * noise(engine)));
    return values;
}

struct Sizes {
    size_t baseline, other;
};

TEST(GateSimulation, FailsAtMostOneSideOfItsIntervalAtTheLimit)
{
    const double limit_pct = 5, limit = 1 - limit_pct / 100;
    const Sizes sizes[] = {{4, 4}, {3, 5}, {5, 5}, {4, 10}, {6, 6}, {10, 10}};
    std::mt19937_64 engine(41);
    std::printf("%-8s %8s %12s %10s %12s\n", "runs", "trials", "coverage", "below", "gate fails");
    for (const Sizes& size : sizes) {
        // The interval alone, many times: it costs no resampling.
        const int trials = 20000;
        int covered = 0, below = 0;
        for (int t = 0; t < trials; ++t) {
            const std::vector<double> base = runs(engine, size.baseline, 1);
            const std::vector<double> other = runs(engine, size.other, limit);
            const ExactRatioInterval exact = exact_ratio_interval(base, other);
            ASSERT_TRUE(exact.has_interval);
            covered += exact.low <= limit && limit <= exact.high;
            below += exact.high < limit;
        }
        // The gate itself, bootstrap included, fewer times.
        const int gate_trials = 400;
        int fails = 0;
        for (int t = 0; t < gate_trials; ++t) {
            const SampleComparison c =
                compare_samples(runs(engine, size.baseline, 1), runs(engine, size.other, limit));
            fails += slowdown_gate(c, limit_pct, "MWIPS").outcome == GateOutcome::fail;
        }
        const double coverage = double(covered) / trials, miss = double(below) / trials;
        const double gate_rate = double(fails) / gate_trials;
        std::printf("%zu v %-4zu %8d %11.2f%% %9.2f%% %11.2f%%\n", size.baseline, size.other,
                    trials, 100 * coverage, 100 * miss, 100 * gate_rate);
        // Three standard errors of the count above the promise, no more.
        const double se = std::sqrt(0.025 * 0.975 / trials);
        EXPECT_LE(miss, 0.025 + 3 * se) << size.baseline << " v " << size.other;
        EXPECT_GE(coverage, 0.95 - 3 * std::sqrt(0.05 * 0.95 / trials))
            << size.baseline << " v " << size.other;
        EXPECT_LE(gate_rate, 0.025 + 3 * std::sqrt(0.025 * 0.975 / gate_trials))
            << size.baseline << " v " << size.other;
    }
}

// The exact interval's ends against a count by hand: 4 runs against 4 have
// 70 orders, P(U = 0) = 1/70 and P(U <= 1) = 2/70 > 0.025, so the interval
// is the smallest and largest of the 16 ratios, at 1 - 2/70 = 97.1 %; 3
// against 3 (P(U = 0) = 1/20) have none.
TEST(GateSimulation, ExactIntervalByHand)
{
    const ExactRatioInterval four = exact_ratio_interval({100, 101, 102, 103}, {90, 91, 92, 93});
    ASSERT_TRUE(four.has_interval);
    EXPECT_DOUBLE_EQ(four.low, 90.0 / 103);
    EXPECT_DOUBLE_EQ(four.high, 93.0 / 100);
    EXPECT_NEAR(four.coverage, 1 - 2.0 / 70, 1e-12);
    EXPECT_FALSE(exact_ratio_interval({1, 2, 3}, {4, 5, 6}).has_interval);
    // 6 against 6: 924 orders, P(U <= 5) = 19/924, P(U <= 6) = 30/924.
    const ExactRatioInterval six =
        exact_ratio_interval({1, 2, 3, 4, 5, 6}, {11, 12, 13, 14, 15, 16});
    EXPECT_NEAR(six.coverage, 1 - 2 * 19.0 / 924, 1e-12);
    EXPECT_FALSE(exact_ratio_interval({1, 2, 0, 4}, {1, 2, 3, 4}).has_interval);
}

}  // namespace
