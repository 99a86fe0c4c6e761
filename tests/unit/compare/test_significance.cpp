// The rules of the comparison's verdict and of the slowdown gate, and the
// figures' decimals beside a limit. The statistics they rest on are tested in
// tests/unit/stats; the wider cross-check against scipy is
// significance_reference.py.
#include "compare/significance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace whetstone;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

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

}  // namespace
