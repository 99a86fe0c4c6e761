/*
 * Judges whether two sets of runs of one figure differ. The samples are rounded to the reports'
 * step, then medians, intervals and the rank test are gathered in one SampleComparison, and the
 * verdict is decided from those and stored beside them. The wording and the slowdown gate read
 * that stored verdict and never decide it again. So code that changes the adjusted p-value, the
 * gated mark or the threshold afterwards must call decide and store its result before asking for
 * words or a gate.
 */
#include "significance.h"

#include "stats/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace whetstone {

const char* verdict_text(Verdict verdict)
{
    switch (verdict) {
    case Verdict::faster:
        return "faster";
    case Verdict::slower:
        return "slower";
    case Verdict::no_clear_difference:
        return "no clear difference";
    case Verdict::within_threshold:
        return "within the threshold";
    case Verdict::too_few_runs:
        // Leaves the switch for the return below, which also serves a value outside the
        // enumeration.
        break;
    }
    return "too few runs for a test";
}

namespace {

bool too_few_runs(const RatioInterval& ratio)
{
    // One short side is enough: 2 and 10 runs are too few.
    return ratio.baseline_runs < minimum_runs_for_test || ratio.other_runs < minimum_runs_for_test;
}

// `value` rounded to the step of `resolution` (a power of ten) as printf
// rounds a report's figure, read back as the report's reader would.
double as_printed(double value, double resolution)
{
    // NaN and infinities pass through unrounded, so a missing value stays missing for the
    // statistics.
    if (!std::isfinite(value)) return value;
    // A step of 0.1 gives one decimal and 0.01 gives two; a step of 1 or more gives none. Rounding
    // to the nearest integer absorbs the small error of the logarithm.
    const int decimals = std::max(0, static_cast<int>(std::lround(-std::log10(resolution))));
    // The largest doubles print 309 digits before the point, hence the size.
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::strtod(text, nullptr);
}

std::string figure_text(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

double judged_p(const SampleComparison& comparison)
{
    // NaN is the mark for "not adjusted", and it needs isnan because it compares unequal even to
    // itself.
    return std::isnan(comparison.p_adjusted) ? comparison.test.p : comparison.p_adjusted;
}

Verdict decide(const SampleComparison& c, double threshold_pct)
{
    // Comes before the gated test, so a gated comparison with too few runs still says too few
    // runs.
    if (too_few_runs(c.ratio)) return Verdict::too_few_runs;
    const RatioInterval& ratio = c.ratio;
    // Counted in steps: 19.2 - 19.1 is 0.0999... in doubles, one step all the same.
    const bool apart = !(c.resolution > 0) ||
                       std::fabs(c.other.median - c.baseline.median) / c.resolution >= 1 - 1e-9;
    // All the conditions must hold together. An interval that merely touches 1 contains it, and a
    // NaN p-value compares false with the limit, so neither gives a clear difference.
    const bool clear = !c.gated && ratio.has_interval && !(ratio.low <= 1 && 1 <= ratio.high) &&
                       judged_p(c) < p_value_limit && apart;
    if (!clear) return Verdict::no_clear_difference;
    // The comparison is strict: with a threshold of 1, a ratio of 0.995 is a change of 0.5 % and
    // stays within, while one just beyond 1 % either way goes on to faster or slower.
    if (std::fabs(ratio.ratio - 1) * 100 < threshold_pct) return Verdict::within_threshold;
    // The interval is known to exclude 1 here, so its lower end alone tells the direction.
    return ratio.low > 1 ? Verdict::faster : Verdict::slower;
}

Verdict decide(const RatioInterval& ratio, const MannWhitney& test, double threshold_pct)
{
    // The defaults do the work: a resolution of 0 skips the test on the medians, which are not
    // filled in here, and the NaN adjusted value makes test.p the one judged.
    SampleComparison c;
    c.ratio = ratio;
    c.test = test;
    return decide(c, threshold_pct);
}

SampleComparison compare_samples(const std::vector<double>& baseline,
                                 const std::vector<double>& other, double threshold_pct,
                                 double resolution)
{
    SampleComparison result;
    // A negative or NaN resolution also ends as 0, which means full precision.
    result.resolution = resolution > 0 ? resolution : 0;
    std::vector<double> base = baseline, top = other;
    // Both sides are rounded, so that 19.1499 from a full-precision source and a printed 19.1
    // become equal and tie in the rank test instead of counting as a difference.
    if (result.resolution > 0) {
        for (double& v : base) v = as_printed(v, result.resolution);
        for (double& v : top) v = as_printed(v, result.resolution);
    }
    result.baseline = median_interval(base);
    result.other = median_interval(top);
    result.ratio = median_ratio_interval(base, top);
    result.exact = exact_ratio_interval(base, top);
    result.test = mann_whitney_u(base, top);
    // Must stay last: decide reads the resolution, medians, ratio and test set above. The exact
    // interval plays no part in the verdict; only the gate uses it.
    result.verdict = decide(result, threshold_pct);
    return result;
}

bool differs_clearly(const SampleComparison& c)
{
    return c.verdict == Verdict::faster || c.verdict == Verdict::slower ||
           c.verdict == Verdict::within_threshold;
}

std::string verdict_words(const SampleComparison& c, double threshold_pct)
{
    if (c.verdict != Verdict::within_threshold) return verdict_text(c.verdict);
    char text[64];
    // The threshold is only printed here, so it must be the one the verdict was decided with.
    std::snprintf(text, sizeof text, "%s, within %g %%", c.ratio.ratio < 1 ? "slower" : "faster",
                  threshold_pct);
    return text;
}

bool can_be_judged(const SampleComparison& comparison)
{
    // Derived from the reason, so the two answers cannot disagree.
    return why_not_judged(comparison).empty();
}

std::string why_not_judged(const SampleComparison& c)
{
    char text[160];
    if (too_few_runs(c.ratio)) {
        std::snprintf(text, sizeof text,
                      "too few runs for a test (%d and %d; at least %d on each side)",
                      c.ratio.baseline_runs, c.ratio.other_runs, minimum_runs_for_test);
        return text;
    }
    // A NaN ratio or p-value is put down to the runs' values; otherwise only the interval is
    // lacking, and the second text says why.
    if (!c.ratio.has_interval || std::isnan(c.test.p))
        return std::isnan(c.ratio.ratio) || std::isnan(c.test.p)
                   ? "a run has no value, or one that is not a number"
                   : "the ratio has no interval (a value below 0, or a baseline of 0)";
    return "";
}

std::string decimals_beside(double value, const std::vector<double>& limits, int least_decimals)
{
    // More decimals would not change the text of an infinity or NaN.
    if (!std::isfinite(value)) return figure_text(value, least_decimals);
    // Gives -1, 0 or 1, so a value that only prints as equal to a limit counts as being on a
    // different side.
    auto side = [](double a, double b) { return (a > b) - (a < b); };
    // With 0.0499, a limit of 0.05 and three decimals, "0.050" reads back as equal to the limit
    // and is refused; "0.0499" falls below it and is returned. At ten decimals the text is
    // returned whatever its side, which ends the loop.
    for (int decimals = least_decimals;; ++decimals) {
        std::string text = figure_text(value, decimals);
        const double shown = std::strtod(text.c_str(), nullptr);
        bool same = true;
        for (double limit : limits) same = same && side(shown, limit) == side(value, limit);
        if (same || decimals >= 10) return text;
    }
}

GateResult slowdown_gate(const SampleComparison& comparison, double pct, const std::string& figure)
{
    const double limit = 1 - pct / 100;
    RatioInterval ratio = comparison.ratio;
    const bool exact = comparison.exact.has_interval;
    // Only the ends are replaced, in a copy; the ratio itself, which gives the direction below,
    // stays as it was.
    if (exact) {
        ratio.low = comparison.exact.low;
        ratio.high = comparison.exact.high;
    }
    const char* interval = exact ? "exact 95 % interval" : "95 % interval";
    char line[400];
    // Starts as not judged, so the early return needs to set only the reason.
    GateResult result;
    const std::string why_not = why_not_judged(comparison);
    if (!why_not.empty()) {
        std::snprintf(line, sizeof line, "%s not judged by --fail-if-slower %g: %s", figure.c_str(),
                      pct, why_not.c_str());
        result.reason = line;
        return result;
    }
    // Three decimals (the bootstrap's own noise is near the fourth), more
    // where it takes them to see each end on its side of the limit.
    const std::string low = decimals_beside(ratio.low, {limit}, 3);
    const std::string high = decimals_beside(ratio.high, {limit}, 3);
    const std::string limit_text = decimals_beside(limit, {ratio.low, ratio.high}, 3);
    char p_text[32];
    const double p = judged_p(comparison);
    if (p < 1e-300)
        std::snprintf(p_text, sizeof p_text, "< 1e-300");
    else if (p < 0.001)
        std::snprintf(p_text, sizeof p_text, "%.1e", p);
    else  // seen on its side of 0.05: 0.0499, never 0.050 beside "faster"
        std::snprintf(p_text, sizeof p_text, "%s", decimals_beside(p, {p_value_limit}, 3).c_str());
    // A clear difference may be in either direction and may lie within the display threshold, so
    // the ratio picks out the slowdowns.
    const bool slower = differs_clearly(comparison) && ratio.ratio < 1;
    // With pct 5 the limit is 0.95: an interval of [0.90, 0.94] fails, [0.90, 0.96] passes, and so
    // does one whose upper end is exactly the limit.
    result.outcome = slower && ratio.high < limit ? GateOutcome::fail : GateOutcome::pass;
    if (result.outcome == GateOutcome::fail) {
        std::snprintf(line, sizeof line,
                      "%s slower than --fail-if-slower %g allows: slower (p = %s), and the "
                      "ratio's %s [%s, %s] is below %s",
                      figure.c_str(), pct, p_text, interval, low.c_str(), high.c_str(),
                      limit_text.c_str());
    } else if (slower) {
        std::snprintf(line, sizeof line,
                      "%s within --fail-if-slower %g: slower (p = %s), but the ratio's %s [%s, "
                      "%s] is not wholly below %s",
                      figure.c_str(), pct, p_text, interval, low.c_str(), high.c_str(),
                      limit_text.c_str());
    } else if (comparison.verdict == Verdict::within_threshold) {
        // A slowdown within the threshold was taken by a branch above, so this one can say
        // "faster".
        std::snprintf(line, sizeof line,
                      "%s within --fail-if-slower %g: faster by less than the threshold (p = %s; "
                      "the ratio's %s [%s, %s])",
                      figure.c_str(), pct, p_text, interval, low.c_str(), high.c_str());
    } else {
        std::snprintf(line, sizeof line,
                      "%s within --fail-if-slower %g: %s (p = %s; the ratio's %s [%s, %s])",
                      figure.c_str(), pct, verdict_text(comparison.verdict), p_text, interval,
                      low.c_str(), high.c_str());
    }
    result.reason = line;
    return result;
}

}  // namespace whetstone
