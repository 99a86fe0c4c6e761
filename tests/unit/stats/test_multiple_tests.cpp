// Holm's adjustment against values worked by hand.
#include "stats/multiple_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace whetstone;

namespace {

const double nan_value = std::nan("");

TEST(MultipleTests, HolmAdjustment)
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

}  // namespace
