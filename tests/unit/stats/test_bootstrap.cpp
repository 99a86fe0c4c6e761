// The ratio of two medians and its bootstrap interval, the index draw it
// rests on, and the geometric mean.
#include "stats/bootstrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace whetstone;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

// An engine that plays back fixed draws.
struct ScriptedEngine {
    using result_type = std::uint64_t;
    std::vector<std::uint64_t> draws;
    size_t next = 0;
    std::uint64_t operator()() { return draws.at(next++); }
};

TEST(Bootstrap, UniformIndexDiscardsTheUnevenRemainder)
{
    // 2^64 mod 3 = 1: a draw of 0 would favour index 0, so it is discarded.
    ScriptedEngine engine{{0, 0, 5, 7}};
    EXPECT_EQ(uniform_index(engine, 3), 2u);
    EXPECT_EQ(engine.next, 3u);
    EXPECT_EQ(uniform_index(engine, 3), 1u);
    ScriptedEngine any{{0}};
    EXPECT_EQ(uniform_index(any, 1), 0u);  // 2^64 mod 1 = 0: nothing discarded
}

TEST(Bootstrap, BootstrapIsTheSameOnEveryBuild)
{
    // Fixed engine, seed and index draw: these figures were taken from one
    // build (the same from g++, clang++, MinGW under Wine, i686 and ARM64)
    // and must come out of every compiler and standard library. Only
    // the last bits may move, through the library's erfc, exp and log.
    const std::vector<double> baseline = {100, 102, 98, 101, 99, 103, 97};
    const std::vector<double> other = {95, 97, 96, 94, 98, 93, 99};
    const std::vector<double> ratios = bootstrap_median_ratios(baseline, other, 5, 7);
    ASSERT_EQ(ratios.size(), 5u);
    const double expected_ratios[] = {0.93137254901960786, 0.98979591836734693, 0.98979591836734693,
                                      0.96969696969696972, 0.95959595959595956};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ratios[i], expected_ratios[i]) << i;

    const RatioInterval r = median_ratio_interval(baseline, other);
    EXPECT_TRUE(r.has_interval);
    EXPECT_TRUE(r.bca);
    EXPECT_EQ(r.ratio, 96.0 / 100);
    EXPECT_NEAR(r.low, 0.93069306930693074, 1e-12);
    EXPECT_NEAR(r.high, 0.98989898989898994, 1e-12);
}

TEST(Bootstrap, RatioIntervalEdges)
{
    // All values equal: every resampled ratio is the same, BCa is undefined.
    const RatioInterval same = median_ratio_interval({2, 2, 2}, {3, 3, 3, 3});
    EXPECT_TRUE(same.has_interval);
    EXPECT_FALSE(same.bca);
    EXPECT_EQ(same.ratio, 1.5);
    EXPECT_EQ(same.low, 1.5);
    EXPECT_EQ(same.high, 1.5);

    const RatioInterval one = median_ratio_interval({2}, {3, 4});
    EXPECT_FALSE(one.has_interval);
    EXPECT_EQ(one.ratio, 1.75);
    EXPECT_TRUE(std::isnan(one.low) && std::isnan(one.high));
    EXPECT_EQ(one.baseline_runs, 1);
    EXPECT_EQ(one.other_runs, 2);

    // A resampled baseline could have a median of 0.
    EXPECT_FALSE(median_ratio_interval({0, 1, 2}, {1, 2, 3}).has_interval);
    EXPECT_FALSE(median_ratio_interval({1, 2, 3}, {1, -1, 3}).has_interval);
    EXPECT_TRUE(std::isnan(median_ratio_interval({0, 0, 1}, {1, 2, 3}).ratio));
    EXPECT_TRUE(std::isnan(median_ratio_interval({}, {1, 2, 3}).ratio));

    // The interval holds the ratio and lies between the extreme ratios.
    const RatioInterval spread = median_ratio_interval({10, 11, 12, 13}, {20, 21, 23, 26, 30});
    EXPECT_LE(spread.low, spread.ratio);
    EXPECT_GE(spread.high, spread.ratio);
    EXPECT_GE(spread.low, 20.0 / 13);
    EXPECT_LE(spread.high, 30.0 / 10);
}

TEST(Bootstrap, BcaUndefinedWhenEveryLeftOutRatioIsTheSame)
{
    // Integer MWIPS whose four middle values repeat: leaving out any one run
    // leaves the median where it was, on both sides. A mean of these equal
    // ratios leaves rounding noise that passed for an acceleration of
    // +/-1/(6 sqrt(10)) = 0.0527; the interval is the percentile one.
    const std::vector<double> baseline = {797, 798, 799, 800, 800, 800, 800, 801, 802, 803};
    const std::vector<double> other = {790, 792, 794, 795, 795, 795, 795, 796, 797, 799};
    const RatioInterval r = median_ratio_interval(baseline, other);
    EXPECT_TRUE(r.has_interval);
    EXPECT_FALSE(r.bca);
    // One side spread, the other not: still BCa.
    const std::vector<double> spread = {790, 791, 793, 794, 795, 796, 797, 798, 799, 801};
    EXPECT_TRUE(median_ratio_interval(baseline, spread).bca);
}

TEST(Bootstrap, LargeGroupsDrawTheirResampledMedians)
{
    // Above 100 runs a side each resample's median is drawn from its
    // distribution: its mean and spread match resampling value by value
    // (here the same values, 101 of them, against 100 resampled directly).
    std::vector<double> direct, drawn;
    for (int i = 0; i < 100; ++i) direct.push_back(1000 + (i * 37) % 100);
    drawn = direct;
    drawn.push_back(1049.5);
    const std::vector<double> a = bootstrap_median_ratios(direct, direct, 4000, 3);
    const std::vector<double> b = bootstrap_median_ratios(drawn, drawn, 4000, 3);
    auto mean_and_spread = [](const std::vector<double>& v) {
        double sum = 0, squares = 0;
        for (double x : v) sum += x;
        const double mean = sum / static_cast<double>(v.size());
        for (double x : v) squares += (x - mean) * (x - mean);
        return std::make_pair(mean, std::sqrt(squares / static_cast<double>(v.size())));
    };
    const auto [mean_a, spread_a] = mean_and_spread(a);
    const auto [mean_b, spread_b] = mean_and_spread(b);
    EXPECT_NEAR(mean_a, 1, 0.002);
    EXPECT_NEAR(mean_b, 1, 0.002);
    EXPECT_NEAR(spread_b / spread_a, 1, 0.1);
}

TEST(Bootstrap, GeometricMean)
{
    EXPECT_NEAR(geometric_mean({2, 0.5}), 1, 1e-15);
    EXPECT_NEAR(geometric_mean({4, 1, 16}), 4, 1e-14);
    EXPECT_EQ(geometric_mean({1.25}), 1.25);
    EXPECT_TRUE(std::isnan(geometric_mean({})));
    EXPECT_TRUE(std::isnan(geometric_mean({1, 0})));
    EXPECT_TRUE(std::isnan(geometric_mean({1, nan_value})));
    EXPECT_TRUE(std::isnan(geometric_mean({1, std::numeric_limits<double>::infinity()})));
}

}  // namespace
