// The statistics of a comparison on cases whose answers are known: order
// statistics of the binomial, exact Mann-Whitney counts, values taken from
// scipy, and the rules of the verdict and the gate. The wider cross-check
// against scipy is significance_reference.py.
#include "compare/significance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace whetstone;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(Significance, MedianOfOddEvenAndMissingValues)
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

TEST(Significance, MedianIntervalFromOrderStatistics)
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

TEST(Significance, MedianIntervalOfManyValuesDoesNotUnderflow)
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

TEST(Significance, MannWhitneyExactForSmallSamplesWithoutTies)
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

TEST(Significance, MannWhitneyExactWithTiesNormalForLargeSamples)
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

TEST(Significance, NormalTailAndQuantile)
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

// An engine that plays back fixed draws.
struct ScriptedEngine {
    using result_type = std::uint64_t;
    std::vector<std::uint64_t> draws;
    size_t next = 0;
    std::uint64_t operator()() { return draws.at(next++); }
};

TEST(Significance, UniformIndexDiscardsTheUnevenRemainder)
{
    // 2^64 mod 3 = 1: a draw of 0 would favour index 0, so it is discarded.
    ScriptedEngine engine{{0, 0, 5, 7}};
    EXPECT_EQ(uniform_index(engine, 3), 2u);
    EXPECT_EQ(engine.next, 3u);
    EXPECT_EQ(uniform_index(engine, 3), 1u);
    ScriptedEngine any{{0}};
    EXPECT_EQ(uniform_index(any, 1), 0u);  // 2^64 mod 1 = 0: nothing discarded
}

TEST(Significance, BootstrapIsTheSameOnEveryBuild)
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

TEST(Significance, RatioIntervalEdges)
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

TEST(Significance, BcaUndefinedWhenEveryLeftOutRatioIsTheSame)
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

TEST(Significance, LargeGroupsDrawTheirResampledMedians)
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

RatioInterval interval(double ratio, double low, double high, int runs = 5)
{
    RatioInterval r;
    r.ratio = ratio;
    r.low = low;
    r.high = high;
    r.has_interval = true;
    r.bca = true;
    r.baseline_runs = r.other_runs = runs;
    return r;
}

MannWhitney test_with(double p)
{
    MannWhitney t;
    t.p = p;
    return t;
}

TEST(Significance, VerdictRules)
{
    struct Case {
        const char* why;
        RatioInterval ratio;
        double p, threshold;
        Verdict verdict;
    };
    RatioInterval few = interval(1.2, 1.1, 1.3);
    few.other_runs = 2;
    RatioInterval without = interval(1.2, 1.1, 1.3);
    without.has_interval = false;
    const Case cases[] = {
        {"faster", interval(1.05, 1.02, 1.08), 0.01, 1, Verdict::faster},
        {"slower", interval(0.95, 0.92, 0.98), 0.01, 1, Verdict::slower},
        {"interval holds 1", interval(1.05, 0.99, 1.08), 0.01, 1, Verdict::no_clear_difference},
        {"interval ends at 1", interval(1.05, 1.0, 1.08), 0.01, 1, Verdict::no_clear_difference},
        {"p at 0.05", interval(1.05, 1.02, 1.08), 0.05, 1, Verdict::no_clear_difference},
        {"p just below", interval(1.05, 1.02, 1.08), 0.0499, 1, Verdict::faster},
        // A clear change smaller than the threshold has words of its own.
        {"change below 1 %", interval(1.009, 1.002, 1.015), 0.01, 1, Verdict::within_threshold},
        {"change below 6 %", interval(0.95, 0.92, 0.98), 0.01, 6, Verdict::within_threshold},
        {"small, unclear", interval(1.009, 0.999, 1.015), 0.01, 1, Verdict::no_clear_difference},
        {"change at the threshold", interval(0.95, 0.92, 0.98), 0.01, 4.9, Verdict::slower},
        {"too few runs", few, 0.01, 1, Verdict::too_few_runs},
        {"no interval", without, 0.01, 1, Verdict::no_clear_difference},
        {"no p", interval(1.05, 1.02, 1.08), nan_value, 1, Verdict::no_clear_difference},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide(c.ratio, test_with(c.p), c.threshold), c.verdict) << c.why;

    EXPECT_STREQ(verdict_text(Verdict::faster), "faster");
    EXPECT_STREQ(verdict_text(Verdict::slower), "slower");
    EXPECT_STREQ(verdict_text(Verdict::no_clear_difference), "no clear difference");
    EXPECT_STREQ(verdict_text(Verdict::too_few_runs), "too few runs for a test");
    SampleComparison within;
    within.ratio = interval(0.9988, 0.9983, 0.9992);
    within.test = test_with(8e-4);
    within.verdict = decide(within, 1);
    EXPECT_EQ(verdict_words(within, 1), "slower, within 1 %");
    within.ratio = interval(1.004, 1.002, 1.006);
    within.verdict = decide(within, 0.5);
    EXPECT_EQ(verdict_words(within, 0.5), "faster, within 0.5 %");
}

// Medians one printed step apart are a step apart, at every step: 19.2 -
// 19.1 is 0.0999... in doubles.
TEST(Significance, MediansOneStepApart)
{
    struct Case {
        std::vector<double> base, other;
        double step;
        Verdict verdict;
    };
    const Case cases[] = {
        {{19.1, 19.1, 19.1, 19.1, 19.1}, {19.2, 19.2, 19.2, 19.2, 19.2}, 0.1, Verdict::faster},
        {{1.91, 1.91, 1.91, 1.91, 1.91}, {1.92, 1.92, 1.92, 1.92, 1.92}, 0.01, Verdict::faster},
        {{150, 150, 150, 150, 150}, {151, 151, 151, 151, 151}, 1, Verdict::faster},
        // Half a step apart: not a difference the printed figures can show.
        {{19.1, 19.1, 19.2, 19.2, 19.1, 19.2},
         {19.2, 19.2, 19.2, 19.2, 19.2, 19.2},
         0.1,
         Verdict::no_clear_difference},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare_samples(c.base, c.other, 0.5, c.step).verdict, c.verdict)
            << c.base[0] << " against " << c.other[0] << " at step " << c.step;
}

TEST(Significance, VerdictOfRealisticRuns)
{
    // Ten runs each around 1000 MWIPS with a few per cent of noise, in the
    // same order and shifted.
    const std::vector<double> runs = {1003, 987, 1012, 995, 1021, 979, 1008, 999, 1015, 991};
    std::vector<double> same, slower, little;
    for (size_t i = 0; i < runs.size(); ++i) {
        same.push_back(runs[(i * 3) % runs.size()] + 0.5);
        slower.push_back(runs[i] * 0.9);
        little.push_back(runs[i] * 0.995);
    }
    EXPECT_EQ(compare_samples(runs, same).verdict, Verdict::no_clear_difference);
    EXPECT_EQ(compare_samples(runs, slower).verdict, Verdict::slower);
    EXPECT_EQ(compare_samples(slower, runs).verdict, Verdict::faster);
    EXPECT_EQ(compare_samples(runs, little).verdict, Verdict::no_clear_difference);
    const SampleComparison few = compare_samples({1, 2}, {3, 4, 5});
    EXPECT_EQ(few.verdict, Verdict::too_few_runs);
    EXPECT_EQ(few.baseline.count, 2);
    EXPECT_EQ(few.other.count, 3);
}

// A comparison with this interval and p, its verdict by the table's rule.
SampleComparison judged(const RatioInterval& ratio, double p, double threshold = 1)
{
    SampleComparison c;
    c.ratio = ratio;
    c.test = test_with(p);
    c.verdict = decide(c, threshold);
    return c;
}

TEST(Significance, SlowdownGate)
{
    const GateResult fail = slowdown_gate(judged(interval(0.9, 0.88, 0.93), 0.002), 5, "MWIPS");
    EXPECT_EQ(fail.outcome, GateOutcome::fail);
    EXPECT_EQ(fail.reason, "MWIPS slower than --fail-if-slower 5 allows: slower (p = 0.002), and "
                           "the ratio's 95 % interval [0.880, 0.930] is below 0.950");

    const GateResult pass = slowdown_gate(judged(interval(0.9, 0.88, 0.96), 0.002), 5, "MWIPS");
    EXPECT_EQ(pass.outcome, GateOutcome::pass);
    EXPECT_EQ(pass.reason,
              "MWIPS within --fail-if-slower 5: slower (p = 0.002), but the ratio's 95 % "
              "interval [0.880, 0.960] is not wholly below 0.950");
    // At the limit itself the gate passes; just under it, it fails.
    EXPECT_EQ(slowdown_gate(judged(interval(0.7, 0.6, 0.75), 0.01), 25, "If").outcome,
              GateOutcome::pass);
    EXPECT_EQ(slowdown_gate(judged(interval(0.7, 0.6, 0.7499), 0.01), 25, "If").outcome,
              GateOutcome::fail);
    EXPECT_EQ(slowdown_gate(judged(interval(0.9, 0.8, 0.95), 0.01), 0, "Cos").outcome,
              GateOutcome::fail);

    // One rule with the table: no failure where the runs do not differ
    // clearly (p = 0.1: 3 against 3 at best); the gate's own limit decides,
    // not --threshold.
    const GateResult unclear = slowdown_gate(judged(interval(0.9, 0.88, 0.93), 0.1), 5, "MWIPS");
    EXPECT_EQ(unclear.outcome, GateOutcome::pass);
    EXPECT_EQ(unclear.reason, "MWIPS within --fail-if-slower 5: no clear difference (p = 0.100; "
                              "the ratio's 95 % interval [0.880, 0.930])");
    EXPECT_EQ(slowdown_gate(judged(interval(0.9, 0.88, 0.93), 0.002, 50), 5, "MWIPS").outcome,
              GateOutcome::fail);
    const GateResult small =
        slowdown_gate(judged(interval(0.9922, 0.9904, 0.9941), 2.2e-05), 0.5, "MWIPS");
    EXPECT_EQ(small.outcome, GateOutcome::fail) << small.reason;
    // p is written on its side of 0.05.
    const GateResult near = slowdown_gate(judged(interval(1.05, 1.02, 1.08), 0.04988), 5, "MWIPS");
    EXPECT_NE(near.reason.find("faster (p = 0.0499;"), std::string::npos) << near.reason;

    // Enough digits to see the comparison stated: an end that rounds to the
    // limit is written until it differs from it.
    const GateResult close =
        slowdown_gate(judged(interval(0.9, 0.8, 0.974996), 0.002), 2.5, "MWIPS");
    EXPECT_EQ(close.outcome, GateOutcome::fail);
    EXPECT_NE(close.reason.find("[0.800, 0.974996] is below 0.975"), std::string::npos)
        << close.reason;

    // Not judged, never passed: too few runs, no interval, a missing value.
    RatioInterval few = interval(0.5, 0.4, 0.6, 2);
    const GateResult untested = slowdown_gate(judged(few, 0.01), 5, "MWIPS");
    EXPECT_EQ(untested.outcome, GateOutcome::not_judged);
    EXPECT_EQ(untested.reason,
              "MWIPS not judged by --fail-if-slower 5: too few runs for a test (2 and 2; at "
              "least 3 on each side)");
    RatioInterval without = interval(0.5, nan_value, nan_value);
    without.has_interval = false;
    EXPECT_EQ(slowdown_gate(judged(without, 0.01), 5, "MWIPS").outcome, GateOutcome::not_judged);
    const SampleComparison missing =
        compare_samples({1000, 1001, 1002, 999}, {900, nan_value, 901, 902});
    const GateResult null_run = slowdown_gate(missing, 5, "MWIPS");
    EXPECT_EQ(null_run.outcome, GateOutcome::not_judged);
    EXPECT_NE(null_run.reason.find("a run has no value"), std::string::npos) << null_run.reason;
}

TEST(Significance, DecimalsBesideALimit)
{
    EXPECT_EQ(decimals_beside(1.00996, {1.01}, 3), "1.00996");
    EXPECT_EQ(decimals_beside(1.012, {1.01}, 3), "1.012");
    EXPECT_EQ(decimals_beside(0.975, {0.975}, 4), "0.9750");
    EXPECT_EQ(decimals_beside(0.0499, {0.05}, 3), "0.0499");
}

TEST(Significance, GeometricMean)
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
