// Pure statistics against values worked by hand or from scipy.
#include "stats/multiple_tests.h"
#include "stats/trend.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace whetstone;

namespace {

const double nan_value = std::nan("");

TEST(Stats, HolmAdjustment)
{
    // Sorted: 0.005 x 4, 0.01 x 3, 0.03 x 2, 0.04 x 1, each at least the one
    // before; the NaN is not counted.
    const std::vector<double> adjusted = holm_adjusted({0.01, 0.04, 0.03, nan_value, 0.005});
    ASSERT_EQ(adjusted.size(), 5u);
    EXPECT_DOUBLE_EQ(adjusted[0], 0.03);
    EXPECT_DOUBLE_EQ(adjusted[1], 0.06);
    EXPECT_DOUBLE_EQ(adjusted[2], 0.06);
    EXPECT_TRUE(std::isnan(adjusted[3]));
    EXPECT_DOUBLE_EQ(adjusted[4], 0.02);
    EXPECT_EQ(holm_adjusted({0.5, 0.6}), (std::vector<double>{1, 1}));
    EXPECT_TRUE(holm_adjusted({}).empty());
}

TEST(Stats, MannKendallTrend)
{
    // p from scipy.stats.kendalltau(range(n), x, method='asymptotic').
    EXPECT_NEAR(mann_kendall_p({5, 3, 4, 6, 8, 7, 9, 9, 10, 12}), 0.0006436975254696864, 1e-15);
    EXPECT_NEAR(mann_kendall_p({1000, 1002, 998, 1001, 999, 1003, 1000, 1001}), 0.6152281670802446,
                1e-14);
    EXPECT_NEAR(mann_kendall_p({3, 3, 3, 2, 2, 1}), 0.023751657448104438, 1e-14);
    EXPECT_EQ(mann_kendall_p({1, 2}), 1);
    EXPECT_EQ(mann_kendall_p({4, 4, 4, 4}), 1);
    EXPECT_TRUE(std::isnan(mann_kendall_p({1, nan_value, 3})));
}

}  // namespace
