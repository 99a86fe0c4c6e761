// The median and its distribution-free 95 % interval, on cases whose answers
// are known: order statistics of the binomial.
#include "stats/median_interval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace whetstone;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(MedianInterval, MedianOfOddEvenAndMissingValues)
{
    EXPECT_EQ(median({3, 1, 2}), 2);
    EXPECT_EQ(median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(median({7}), 7);
    EXPECT_TRUE(std::isnan(median({})));
    EXPECT_TRUE(std::isnan(median({1, nan_value, 2})));
}

std::vector<double> one_to(int n)
{
    std::vector<double> values;
    for (int i = n; i >= 1; --i)  // unsorted on purpose
        values.push_back(i);
    return values;
}

TEST(MedianInterval, MedianIntervalFromOrderStatistics)
{
    struct Case {
        int n;
        double low, high, coverage;
        bool reached;
    };
    // Coverage 1 - 2 P(B <= k-1), B ~ Binomial(n, 1/2), of [x(k), x(n+1-k)].
    const Case cases[] = {
        {1, 1, 1, 0, false},
        {2, 1, 2, 0.5, false},
        {3, 1, 3, 0.75, false},
        {5, 1, 5, 1 - 2.0 / 32, false},
        {6, 1, 6, 1 - 2.0 / 64, true},
        {10, 2, 9, 1 - 22.0 / 1024, true},
        {20, 6, 15, 1 - 2 * 21700.0 / 1048576, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const MedianInterval m = median_interval(one_to(c.n));
        EXPECT_EQ(m.count, c.n);
        EXPECT_EQ(m.median, (c.n + 1) / 2.0);
        EXPECT_EQ(m.low, c.low);
        EXPECT_EQ(m.high, c.high);
        EXPECT_NEAR(m.coverage, c.coverage, 1e-14);
        EXPECT_EQ(m.reached, c.reached);
    }
    const MedianInterval none = median_interval({});
    EXPECT_TRUE(std::isnan(none.median) && std::isnan(none.low) && std::isnan(none.high));
    EXPECT_FALSE(none.reached);
}

TEST(MedianInterval, MedianIntervalOfManyValuesDoesNotUnderflow)
{
    // 2^-3000 is below the smallest double. The interval, from
    // scipy.stats.binom, is x(1446) to x(1555), covering 95.34 %.
    const MedianInterval m = median_interval(one_to(3000));
    EXPECT_TRUE(m.reached);
    EXPECT_EQ(m.low, 1446);
    EXPECT_EQ(m.high, 1555);
    EXPECT_GE(m.coverage, 0.95);
    EXPECT_LT(m.coverage, 0.96);
}

}  // namespace
