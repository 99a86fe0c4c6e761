// Whether two sets of runs really differ: the median with a distribution-free
// confidence interval, the ratio of two medians with a bootstrap interval,
// the Mann-Whitney U test, the verdict in words and the slowdown gate.
// Plain functions over samples of one figure; nothing here reads or writes.
//
// Every figure compared is a rate, where higher is better: a ratio above 1
// (other over baseline) means the other runs were faster.
#pragma once

#include "stats/bootstrap.h"
#include "stats/median_interval.h"
#include "stats/rank_test.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace whetstone {

// A difference counts only when the test's p-value is below this.
const double p_value_limit = 0.05;
// Below this many runs on either side the verdict and the gate do not test.
const int minimum_runs_for_test = 3;
const double default_threshold_pct = 1.0;

// within_threshold: a clear change (as faster or slower) smaller than the
// threshold, in either direction.
enum class Verdict { faster, slower, no_clear_difference, too_few_runs, within_threshold };
// "faster", "slower", "no clear difference", "too few runs for a test",
// "within the threshold".
const char* verdict_text(Verdict verdict);

// Everything between a baseline and another set of runs of one figure.
struct SampleComparison {
    MedianInterval baseline;
    MedianInterval other;
    RatioInterval ratio;
    // The rank test's own interval of the ratio, which holds its 95 % at any
    // number of runs; the gate's, where there is one.
    ExactRatioInterval exact;
    MannWhitney test;
    // The step of the values as the reports print them (0.1 for "19.1"); 0
    // when every value has its full precision (JSON). A difference of the
    // medians smaller than this is no difference.
    double resolution = 0;
    // The p-value adjusted for the family of figures (Holm); NaN for the
    // primary figure, judged on its own p.
    double p_adjusted = std::numeric_limits<double>::quiet_NaN();
    // Not judged because the primary figure shows no clear difference (the
    // family is tested only after it): the verdict is no clear difference.
    bool gated = false;
    Verdict verdict = Verdict::too_few_runs;
};
// The p-value the verdict uses: the adjusted one where there is one.
double judged_p(const SampleComparison& comparison);

// Too few runs when a side has fewer than minimum_runs_for_test. No clear
// difference when gated, when there is no interval, the interval contains 1,
// the judged p >= 0.05, or the medians differ by less than one step of the
// resolution. Otherwise within the threshold when the change |ratio - 1| is
// below `threshold_pct` per cent, else faster above 1 and slower below.
Verdict decide(const SampleComparison& comparison, double threshold_pct = default_threshold_pct);
// The same rule for a ratio and a test alone (full precision, primary).
Verdict decide(const RatioInterval& ratio, const MannWhitney& test,
               double threshold_pct = default_threshold_pct);

// `resolution` above 0: each value is first rounded to that step as a report
// prints it (a value of full precision compared with printed ones).
SampleComparison compare_samples(const std::vector<double>& baseline,
                                 const std::vector<double>& other,
                                 double threshold_pct = default_threshold_pct,
                                 double resolution = 0);

// Whether the runs differ clearly, whatever the threshold: the verdict is
// faster, slower or within the threshold.
bool differs_clearly(const SampleComparison& comparison);
// The verdict in words, a change within the threshold with its direction
// ("slower, within 1 %").
std::string verdict_words(const SampleComparison& comparison, double threshold_pct);

// Whether the comparison can be judged at all: runs enough on each side, an
// interval of the ratio and a p-value (no missing or non-finite value).
bool can_be_judged(const SampleComparison& comparison);
// Why not, in a few words ("too few runs for a test (2 and 3; at least 3 on
// each side)", "a run has no value"...); "" when it can.
std::string why_not_judged(const SampleComparison& comparison);

// --fail-if-slower PCT: fails when the runs differ clearly (differs_clearly:
// the display threshold plays no part) and even the upper bound of the
// ratio's 95 % interval is below 1 - PCT/100, so the table never says "no
// clear difference" of a failing gate. The interval is the exact one of the
// rank test where there is one (up to exact_interval_pairs_limit pairs of
// runs): the bootstrap's covers too little at a few runs a side (87 % at 3
// and 94 % at 4), and a gate on it failed more often than the 2.5 % it
// allows at a slowdown equal to its limit. Not judged when the comparison
// cannot be judged.
enum class GateOutcome { pass, fail, not_judged };
struct GateResult {
    GateOutcome outcome = GateOutcome::not_judged;
    std::string reason;  // one line, without its newline
};
GateResult slowdown_gate(const SampleComparison& comparison, double pct, const std::string& figure);

// `value` with at least `least_decimals` decimals and as many more (up to
// 10) as it takes for the text to fall on the same side of each of `limits`
// as the value itself: 1.00996 beside a limit of 1.01 is "1.00996", not
// "1.010".
std::string decimals_beside(double value, const std::vector<double>& limits, int least_decimals);

}  // namespace whetstone
