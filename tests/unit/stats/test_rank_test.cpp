// The Mann-Whitney test and the normal distribution: exact counts for small
// samples, values taken from scipy for large ones.
#include "stats/rank_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace whetstone;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(RankTest, MannWhitneyExactForSmallSamplesWithoutTies)
{
    struct Case {
        std::vector<double> baseline, other;
        double u, p;
    };
    // p = 2 (orderings with U at least as extreme) / C(m+n, m).
    const Case cases[] = {
        {{1, 2, 3}, {4, 5, 6}, 0, 2.0 / 20},
        {{4, 5, 6}, {1, 2, 3}, 9, 2.0 / 20},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, 0, 2.0 / 70},
        {{1, 2}, {3}, 0, 2.0 / 3},
        {{1}, {2}, 0, 1},
        {{1, 3, 5}, {2, 4, 6}, 3, 0.7},  // U=3 of 9: 7 of 20 orderings have U <= 3
    };
    for (const Case& c : cases) {
        const MannWhitney t = mann_whitney_u(c.baseline, c.other);
        EXPECT_TRUE(t.exact);
        EXPECT_EQ(t.u, c.u);
        EXPECT_NEAR(t.p, c.p, 1e-15);
    }
    // One side small and the other large stays exact, as long as no value repeats.
    std::vector<double> many;
    for (int i = 0; i < 40; ++i) many.push_back(i + 0.5);
    EXPECT_TRUE(mann_whitney_u({1, 2, 3}, many).exact);
}

TEST(RankTest, MannWhitneyExactWithTiesNormalForLargeSamples)
{
    // Exact, ties included, while affordable: p values from
    // scipy.stats.permutation_test (every permutation, the U statistic).
    std::vector<double> low, high;
    for (int i = 0; i < 10; ++i) {
        low.push_back(i);
        high.push_back(i + 10);
    }
    const MannWhitney apart = mann_whitney_u(low, high);
    EXPECT_TRUE(apart.exact);
    EXPECT_EQ(apart.u, 0);
    EXPECT_NEAR(apart.p, 2.0 / 184756, 1e-18);  // 2 / C(20, 10)

    const MannWhitney tied = mann_whitney_u({1, 2, 2, 3}, {2, 3, 4, 5, 5});
    EXPECT_TRUE(tied.exact);
    EXPECT_EQ(tied.u, 2.5);
    EXPECT_NEAR(tied.p, 0.1111111111111111, 1e-15);

    // Printed figures tie: 3 copies against 3, and 4 against 4, wholly apart.
    // The normal approximation said 0.047 and 0.013; the exact p is 0.1 and
    // 2 / C(8, 4).
    EXPECT_NEAR(mann_whitney_u({19.1, 19.1, 19.1}, {19.3, 19.3, 19.3}).p, 0.1, 1e-15);
    EXPECT_NEAR(mann_whitney_u({19.1, 19.1, 19.1, 19.1}, {19.3, 19.3, 19.3, 19.3}).p, 2.0 / 70,
                1e-15);

    const MannWhitney equal = mann_whitney_u({5, 5, 5}, {5, 5});
    EXPECT_TRUE(equal.exact);
    EXPECT_EQ(equal.p, 1);

    // Beyond about 50 a side: the normal approximation with the tie and
    // continuity corrections (scipy.stats.mannwhitneyu, 'asymptotic').
    std::vector<double> many_low, many_high, tied_low, tied_high;
    for (int i = 0; i < 60; ++i) {
        many_low.push_back(i);
        many_high.push_back(i + 30.5);
        tied_low.push_back(i / 2);
        tied_high.push_back(i / 2 + 3);
    }
    const MannWhitney large = mann_whitney_u(many_low, many_high);
    EXPECT_FALSE(large.exact);
    EXPECT_NEAR(large.p, 7.964332670470499e-13, 1e-24);
    const MannWhitney large_tied = mann_whitney_u(tied_low, tied_high);
    EXPECT_FALSE(large_tied.exact);
    EXPECT_EQ(large_tied.u, 1458);
    EXPECT_NEAR(large_tied.p, 0.07292981072341169, 1e-15);

    EXPECT_TRUE(std::isnan(mann_whitney_u({}, {1}).p));
    EXPECT_TRUE(std::isnan(mann_whitney_u({1, nan_value}, {1}).p));
}

TEST(RankTest, NormalTailAndQuantile)
{
    // Values from scipy.special.ndtri.
    EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-14);
    EXPECT_NEAR(normal_quantile(0.025), -1.959963984540054, 1e-14);
    EXPECT_NEAR(normal_quantile(0.3), -0.5244005127080409, 1e-14);
    EXPECT_NEAR(normal_quantile(1e-10), -6.361340902404056, 1e-13);
    EXPECT_EQ(normal_quantile(0.5), 0);
    EXPECT_EQ(normal_quantile(0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(normal_quantile(1), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(normal_quantile(1.5)));
    for (double p : {1e-300, 1e-6, 0.01, 0.2, 0.6, 0.999})
        EXPECT_NEAR(normal_upper_tail(-normal_quantile(p)) / p, 1, 1e-13) << p;
}

}  // namespace
