// Each series fitted: its levels and the steps between them, or a trend,
// and the gate on its latest step. The series are fitted side by side, on
// as many threads as the machine has processors.
#include "history.h"

#include "stats/change_points.h"
#include "stats/median_interval.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace whetstone {

namespace {

// The two-sided 95 % point of the normal distribution.
const double normal_95 = 1.959963984540054;

// The fit works on logarithms of the figures, so a difference there is a ratio: 0.0953 gives 10 %,
// -0.0953 gives -9.1 %. expm1 keeps its precision for tiny changes.
double percent(double log_ratio)
{
    return std::expm1(log_ratio) * 100;
}

std::string pct_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", value);
    return text;
}

// The weights: a valid run 1, an estimate estimate_weight, unless every run
// is an estimate.
std::vector<double> run_weights(const HistorySeries& series)
{
    // Weights differ only when both kinds of run are present. series.estimates must be counted
    // before this is called, as fit_series does.
    const bool mixed = series.estimates > 0 && series.estimates < series.runs.size();
    std::vector<double> w;
    w.reserve(series.runs.size());
    for (const HistoryRun& run : series.runs)
        w.push_back(mixed && run.estimate ? estimate_weight : 1.0);
    return w;
}

// The noise can be no smaller than the rounding of the printed figures.
double rounding_floor(const HistorySeries& series)
{
    std::vector<double> steps;
    steps.reserve(series.runs.size());
    for (const HistoryRun& run : series.runs) steps.push_back(run.resolution);
    const double step = steps.empty() ? 0 : median(steps);
    // An error spread evenly over one rounding step has a standard deviation of step / sqrt(12): a
    // relative step of 0.001 gives about 0.00029. The 1e-6 keeps the floor above zero for runs
    // whose resolution is 0, as JSON ones are.
    return std::max(1e-6, step / std::sqrt(12.0));
}

// Describes the runs at positions [first, end), which must not be empty: `last` is end - 1. The
// change is left NaN and the place at `first`; fit_series fills both in for later levels.
HistoryLevel level_of(const HistorySeries& series, size_t first, size_t end)
{
    HistoryLevel level;
    level.first = first;
    level.last = end - 1;
    level.runs = end - first;
    std::vector<double> values;
    values.reserve(level.runs);
    for (size_t i = first; i < end; ++i) {
        values.push_back(series.runs[i].value);
        if (series.runs[i].estimate) ++level.estimates;
    }
    level.median = median(values);
    level.change_pct = level.change_low_pct = level.change_high_pct = std::nan("");
    level.place_first = level.place_last = first;
    return level;
}

// Must run once for a series, after its runs are ordered: it adds to the estimate count and
// appends levels to what is there. A series without runs is left with no levels.
void fit_series(HistorySeries& series)
{
    for (const HistoryRun& run : series.runs)
        if (run.estimate) ++series.estimates;
    const size_t n = series.runs.size();
    if (n == 0) return;
    std::vector<double> y;
    y.reserve(n);
    // The logarithm needs positive values; Reader::add has already left out zero, negative and
    // non-finite figures.
    for (const HistoryRun& run : series.runs) y.push_back(std::log(run.value));
    const std::vector<double> w = run_weights(series);
    const ChangeModel model = fit_change_model(y, w, rounding_floor(series));
    series.noise_pct = percent(model.sigma);
    series.penalty = model.penalty;
    series.held = model.held;
    const std::vector<double>& fitted = model.values;
    if (model.trend) {
        series.levels.push_back(level_of(series, 0, n));
        // The slope is per position, and n runs have n - 1 gaps between the first and the last, so
        // 40 runs span 39.
        const double span = static_cast<double>(n - 1);
        const double half = normal_95 * model.line.slope_error * span;
        series.trend =
            HistoryTrend{percent(model.line.slope * span), percent(model.line.slope * span - half),
                         percent(model.line.slope * span + half)};
        return;
    }
    // The edges of all levels, 0 and n included, so that neighbours in the list enclose one level:
    // starts of 12 and 30 in 40 runs give 0, 12, 30, 40, which are the levels [0, 12), [12, 30)
    // and [30, 40).
    std::vector<size_t> bounds{0};
    for (size_t start : model.partition.starts) bounds.push_back(start);
    bounds.push_back(n);
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        HistoryLevel level = level_of(series, bounds[k], bounds[k + 1]);
        if (k > 0) {
            // The means are fitted to the model's own values, while the search for the place below
            // takes the plain logarithms in y.
            const LevelFit before = fit_level(fitted, w, bounds[k - 1], bounds[k], model.sigma);
            const LevelFit after = fit_level(fitted, w, bounds[k], bounds[k + 1], model.sigma);
            const double step = after.mean - before.mean;
            // The errors of the two means combine as the root of the sum of their squares. The
            // interval is symmetric in logarithms, so after percent() its two sides are unequal.
            const double half = normal_95 * std::hypot(before.error, after.error);
            level.change_pct = percent(step);
            level.change_low_pct = percent(step - half);
            level.change_high_pct = percent(step + half);
            const PlaceInterval place = change_place_interval(
                y, w, bounds[k - 1], bounds[k], bounds[k + 1], model.sigma, shortest_level_runs);
            level.place_first = place.first;
            level.place_last = place.last;
        }
        series.levels.push_back(level);
    }
}

// --fail-if-step-down: the latest level against the one before (or the
// trend's change over the series), failed only when the whole interval lies
// below the limit.
GateResult step_down_gate(const HistorySeries& series, double pct, const std::string& figure)
{
    const size_t n = series.runs.size();
    const size_t needed = 2 * shortest_level_runs;
    char text[256];
    // Too few runs for two levels of the shortest length is no pass: the outcome is not_judged.
    // This test comes first, so an empty series never reaches levels.back() below.
    if (n < needed) {
        std::snprintf(text, sizeof text,
                      "%s not judged by --fail-if-step-down %g: %zu run%s, a step needs at least "
                      "%zu",
                      figure.c_str(), pct, n, n == 1 ? "" : "s", needed);
        return GateResult{GateOutcome::not_judged, text};
    }
    if (series.trend) {
        const HistoryTrend& t = *series.trend;
        // With a limit of 5, an interval of -9 % to -6 % fails, but -9 % to -4 % passes, since the
        // true change could be within the limit.
        const bool fail = t.high_pct < -pct;
        std::snprintf(text, sizeof text,
                      "%s %s --fail-if-step-down %g: a trend of %s over %zu runs (%s to %s)",
                      figure.c_str(), fail ? "fails" : "passes", pct, pct_text(t.total_pct).c_str(),
                      n, pct_text(t.low_pct).c_str(), pct_text(t.high_pct).c_str());
        return GateResult{fail ? GateOutcome::fail : GateOutcome::pass, text};
    }
    const HistoryLevel& latest = series.levels.back();
    if (series.levels.size() < 2) {
        std::snprintf(text, sizeof text, "%s passes --fail-if-step-down %g: no step in %zu runs",
                      figure.c_str(), pct, n);
        return GateResult{GateOutcome::pass, text};
    }
    if (latest.runs < shortest_level_runs) {
        std::snprintf(text, sizeof text,
                      "%s not judged by --fail-if-step-down %g: %zu run%s since the last step, a "
                      "level needs %zu",
                      figure.c_str(), pct, latest.runs, latest.runs == 1 ? "" : "s",
                      shortest_level_runs);
        return GateResult{GateOutcome::not_judged, text};
    }
    const bool fail = latest.change_high_pct < -pct;
    std::snprintf(text, sizeof text,
                  "%s %s --fail-if-step-down %g: the latest level (%zu runs since run %zu) is %s "
                  "from the one before (%s to %s)",
                  figure.c_str(), fail ? "fails" : "passes", pct, latest.runs, latest.first + 1,
                  pct_text(latest.change_pct).c_str(), pct_text(latest.change_low_pct).c_str(),
                  pct_text(latest.change_high_pct).c_str());
    return GateResult{fail ? GateOutcome::fail : GateOutcome::pass, text};
}

}  // namespace

void run_on_threads(size_t count, const std::function<void()>& work)
{
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
    const size_t threads =
        std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    // This thread works too, even for a count of 0, so `work` must cope with having nothing to do.
    // An exception that leaves `work` on a helper thread ends the program.
    work();
    for (std::thread& helper : helpers) helper.join();
}

void analyse_history(HistoryResult& result)
{
    std::atomic<size_t> next{0};
    const auto work = [&result, &next] {
        // Each fetch from the atomic counter gives an index no other thread gets, so every series
        // is fitted by one thread and needs no lock.
        for (size_t k = next++; k < result.series.size(); k = next++) fit_series(result.series[k]);
    };
    run_on_threads(result.series.size(), work);
    if (result.gate_pct < 0) return;
    // The gate reads the levels and trends, so it runs after all threads have joined.
    for (HistorySeries& series : result.series)
        series.gate = step_down_gate(series, result.gate_pct, result.figure_name);
}

}  // namespace whetstone
