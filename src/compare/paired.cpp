/*
 * Turns rounds of two sides into judged figures. Stored runs first go through pair_by_time, which
 * gives index pairs. compare_pairs then takes the figures round by round, has paired_figure work
 * out ratios, test and a first verdict for each, and judges all but the primary a second time on
 * p-values adjusted as a family. The other functions read the finished PairedComparison, and
 * why_pairs_not_judged serves both sides of that line: it picks the p-values that enter the family
 * and gives paired_gate its reason.
 */
#include "paired.h"
#include "comparison_table.h"

#include "stats/median_interval.h"
#include "stats/numbers.h"
#include "stats/trend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace whetstone {

// A value of 0 or below becomes NaN in the logs and so refuses the whole series. That, or fewer
// than two values, returns the default Trend: p 1, no slope, no drift.
Trend trend_of(const std::vector<double>& values)
{
    Trend trend;
    std::vector<double> logs;
    for (double v : values) logs.push_back(v > 0 ? std::log(v) : not_a_number);
    if (logs.size() < 2 || !all_finite(logs)) return trend;
    trend.p = mann_kendall_p(logs);
    const double slope = theil_sen_slope(logs);
    trend.pct_per_round = std::expm1(slope) * 100;
    // The slope is a step in the logarithm, and n values span n - 1 steps. With a slope of 0.01
    // and 11 values the drift is expm1(0.01), 1.01 % a round, and expm1(0.1), 10.52 % over the
    // series.
    trend.pct_over_rounds = std::expm1(slope * static_cast<double>(logs.size() - 1)) * 100;
    trend.trends = trend.p < p_value_limit;
    return trend;
}

namespace {

// `top` must hold at least as many values as `base`, since it is read by the index of `base`;
// compare_pairs fills both in one loop.
PairedFigure paired_figure(const std::vector<double>& base, const std::vector<double>& top,
                           double threshold_pct, double resolution)
{
    PairedFigure figure;
    std::vector<double> logs;
    for (size_t k = 0; k < base.size(); ++k) {
        // 4 against 5 gives 1.25. A `top` of 0 keeps its ratio of 0 in the list, but its logarithm
        // is set to NaN on the way to the test, as is that of a round without a usable baseline.
        const double ratio = base[k] > 0 && top[k] >= 0 ? top[k] / base[k] : not_a_number;
        figure.ratios.push_back(ratio);
        logs.push_back(ratio > 0 ? std::log(ratio) : not_a_number);
    }
    figure.test = signed_rank_test(logs);
    figure.ratio_trend = trend_of(figure.ratios);
    SampleComparison& c = figure.comparison;
    // A negative or NaN step fails the comparison and counts as full precision.
    c.resolution = resolution > 0 ? resolution : 0;
    c.baseline = median_interval(base);
    c.other = median_interval(top);
    // The test works on logarithms, so exp brings its estimate and bounds back to ratios: 0
    // becomes 1, no difference, and 0.0953 becomes about 1.10.
    c.ratio.ratio = std::exp(figure.test.estimate);
    c.ratio.low = std::exp(figure.test.low);
    c.ratio.high = std::exp(figure.test.high);
    c.ratio.has_interval = figure.test.has_interval && std::isfinite(figure.test.low);
    c.ratio.bca = false;
    c.ratio.baseline_runs = c.ratio.other_runs = static_cast<int>(base.size());
    c.test.u = figure.test.statistic;
    c.test.p = figure.test.p;
    c.test.exact = figure.test.exact;
    // This first verdict rests on the unadjusted p. It is final for the primary figure, and for
    // any figure with too few pairs.
    c.verdict = static_cast<int>(base.size()) < minimum_pairs_for_test ? Verdict::too_few_runs
                                                                       : decide(c, threshold_pct);
    return figure;
}

}  // namespace

PairedComparison compare_pairs(const std::vector<FigureSet>& baseline,
                               const std::vector<FigureSet>& other, double threshold_pct,
                               int primary_figure, const FigureSet& resolution)
{
    PairedComparison result;
    // Rounds that only the longer side has are left out: 8 and 7 rounds make 7 pairs.
    result.pairs = static_cast<int>(std::min(baseline.size(), other.size()));
    result.threshold_pct = threshold_pct;
    result.primary_figure = primary_figure;
    const size_t pairs = static_cast<size_t>(result.pairs);
    // NaN marks a figure that cannot be judged; it stays so unless the loop below finds no reason
    // against the figure.
    std::vector<double> p(summary_figure_count, not_a_number);
    for (int f = 0; f < summary_figure_count; ++f) {
        std::vector<double> base, top;
        for (size_t k = 0; k < pairs; ++k) {
            base.push_back(baseline[k][static_cast<size_t>(f)]);
            top.push_back(other[k][static_cast<size_t>(f)]);
        }
        result.figures[f] =
            paired_figure(base, top, threshold_pct, resolution[static_cast<size_t>(f)]);
        if (f == primary_figure) {
            result.baseline_trend = trend_of(base);
            result.other_trend = trend_of(top);
        }
        // Reads result.pairs and the figure just stored, so both must be set before this call.
        if (why_pairs_not_judged(result, f).empty())
            p[static_cast<size_t>(f)] = result.figures[f].comparison.test.p;
    }
    const std::vector<double> adjusted = family_adjusted(p, primary_figure);
    const Verdict primary = result.figures[primary_figure].comparison.verdict;
    // Any other verdict of the primary figure, too few runs included, keeps the rest of the family
    // from being judged.
    const bool primary_differs = primary == Verdict::faster || primary == Verdict::slower;
    for (int f = 0; f < summary_figure_count; ++f) {
        if (f == primary_figure) continue;
        SampleComparison& c = result.figures[f].comparison;
        const double q = adjusted[static_cast<size_t>(f)];
        // A figure without an adjusted p shows its own instead.
        c.p_adjusted = std::isnan(q) ? c.test.p : q;
        if (c.verdict == Verdict::too_few_runs) continue;
        // Marks a figure that has an adjusted p but is held back by the primary's verdict. This
        // and p_adjusted must be set before decide() is given the figure again.
        c.gated = !primary_differs && !std::isnan(q);
        c.verdict = decide(c, threshold_pct);
    }
    return result;
}

// The number of rounds is checked first, so with 3 rounds that is the reason given even if a value
// is bad as well. `figure` is used as an index unchecked.
std::string why_pairs_not_judged(const PairedComparison& comparison, int figure)
{
    if (comparison.pairs < minimum_pairs_for_test) {
        char text[120];
        std::snprintf(text, sizeof text, "too few rounds for a test (%d; at least %d)",
                      comparison.pairs, minimum_pairs_for_test);
        return text;
    }
    const SampleComparison& c = comparison.figures[figure].comparison;
    if (std::isnan(c.test.p) || !c.ratio.has_interval)
        return "a run has no value, or one that is not a number above 0";
    return "";
}

// A figure that cannot be judged never reaches slowdown_gate: the result keeps its defaults and
// gets only the reason.
GateResult paired_gate(const PairedComparison& comparison, double pct)
{
    const int figure = comparison.primary_figure;
    const std::string why_not = why_pairs_not_judged(comparison, figure);
    if (why_not.empty())
        return slowdown_gate(comparison.figures[figure].comparison, pct, figure_name(figure));
    GateResult result;
    char line[300];
    std::snprintf(line, sizeof line, "%s not judged by --fail-if-slower %g: %s",
                  figure_name(figure).c_str(), pct, why_not.c_str());
    result.reason = line;
    return result;
}

std::string paired_method_text(const PairedFigure& figure)
{
    std::string text = "Wilcoxon signed-rank test of the rounds' log ratios (";
    text += figure.test.exact ? "exact p" : "normal-approximation p";
    text += "), Hodges-Lehmann ratio";
    if (figure.comparison.ratio.has_interval) {
        char coverage[64];
        std::snprintf(coverage, sizeof coverage, " with its exact interval (%.1f %% coverage)",
                      figure.test.coverage * 100);
        text += coverage;
    }
    // Zeros are rounds where both sides had the same value: ratio 1, logarithm 0.
    if (figure.test.zeros > 0)
        text += ", " + std::to_string(figure.test.zeros) + " equal pair(s) left out of the test";
    if (figure.comparison.resolution > 0) {
        char step[64];
        std::snprintf(step, sizeof step, ", values as printed (to %g)",
                      figure.comparison.resolution);
        text += step;
    }
    return text;
}

Outcome<std::vector<RunPair>> pair_by_time(const std::vector<StoredReport>& reports,
                                           const std::vector<size_t>& baseline,
                                           const std::vector<size_t>& other)
{
    struct Entry {
        std::string time;
        size_t report;
        bool is_baseline;
    };
    std::vector<Entry> entries;
    for (size_t r : baseline) entries.push_back({display_date(reports[r].date_text), r, true});
    for (size_t r : other) entries.push_back({display_date(reports[r].date_text), r, false});
    // Checked before the sort, which compares the dates as text: that gives time order only when
    // all share the fixed-width layout YYYY-MM-DD HH:MM:SS, 19 characters with '-' at index 4 and
    // ':' at 13.
    for (const Entry& e : entries)
        if (e.time.size() != 19 || e.time[4] != '-' || e.time[13] != ':')
            return Failure{exit_usage, "--paired: a run has no date to pair it by: " +
                                           report_source(reports[e.report])};
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.time != b.time) return a.time < b.time;
        return a.report < b.report;
    });
    // Equal groups also make the number of entries even, so the loop below leaves no run over.
    if (baseline.size() != other.size())
        return Failure{exit_usage, "--paired: the two groups hold " +
                                       std::to_string(baseline.size()) + " and " +
                                       std::to_string(other.size()) +
                                       " runs; pairs need as many of each"};
    std::vector<RunPair> pairs;
    // Entries are taken two at a time, and either side may come first within a pair: B O O B gives
    // two pairs, while B B O O fails at its first two.
    for (size_t k = 0; k + 1 < entries.size(); k += 2) {
        const Entry& first = entries[k];
        const Entry& second = entries[k + 1];
        if (first.is_baseline == second.is_baseline)
            return Failure{exit_usage,
                           "--paired: runs " + report_source(reports[first.report]) + " and " +
                               report_source(reports[second.report]) +
                               " of one group follow each other in time, so the runs were "
                               "not interleaved one by one"};
        pairs.push_back(first.is_baseline ? RunPair{first.report, second.report}
                                          : RunPair{second.report, first.report});
    }
    return pairs;
}

}  // namespace whetstone
