// The Mann-Kendall trend test against values from scipy.
#include "stats/trend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace whetstone;

namespace {

const double nan_value = std::nan("");

TEST(Trend, MannKendallTrend)
{
    // p from scipy.stats.kendalltau(range(n), x, method='asymptotic').
    EXPECT_NEAR(mann_kendall_p({5, 3, 4, 6, 8, 7, 9, 9, 10, 12}), 0.0006436975254696864, 1e-15);
    EXPECT_NEAR(mann_kendall_p({1000, 1002, 998, 1001, 999, 1003, 1000, 1001}), 0.6152281670802446,
                1e-14);
    // Of the 15 pairs 11 fall and 4 tie, so S = -11; with the ties the variance is 426/18, |z| =
    // 2.26 and the two-sided p 0.0238.
    EXPECT_NEAR(mann_kendall_p({3, 3, 3, 2, 2, 1}), 0.023751657448104438, 1e-14);
    // Two values give 1, not the 0.32 the normal formula would yield.
    EXPECT_EQ(mann_kendall_p({1, 2}), 1);
    EXPECT_EQ(mann_kendall_p({4, 4, 4, 4}), 1);
    EXPECT_TRUE(std::isnan(mann_kendall_p({1, nan_value, 3})));
}

}  // namespace
