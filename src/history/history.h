// `whetstone history FILE...`: every stored run of a machine and build in
// order, the levels its speed kept and the steps between them (or the trend
// of a slow drift), as one finished record that every writer reads.
#pragma once

#include "compare/significance.h"
#include "compare/stored_report.h"
#include "output/failure.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace whetstone {

enum class HistoryFormat { text, markdown, csv, json };

struct HistoryOptions {
    std::vector<std::string> files;
    int figure = mwips_figure;
    std::string order_by;  // a --context key; empty: the runs' dates
    HistoryFormat format = HistoryFormat::text;
    double fail_if_step_down_pct = -1;  // below 0: no gate
    std::string html_file;              // --html: the page too; empty: none
};

// The weight of a run whose verdict was estimate, against 1 for a valid
// one (a series of estimates alone weighs them all alike).
const double estimate_weight = 0.5;
// The version of the JSON document history writes.
const int history_schema_version = 1;

// One stored run of a series, kept small: a million of them are held.
struct HistoryRun {
    double value = 0;         // the figure
    double order_number = 0;  // the --order-by value as a number, when it is one
    long long date_key = -1;  // YYYYMMDDhhmmss; -1: no date that can be read
    float resolution = 0;     // the printed figure's step over its value (0 for JSON)
    uint32_t label = 0;       // the run's label, context, order value and
    uint32_t context = 0;     // file: indexes into HistoryResult::texts
    uint32_t order_text = 0;
    uint32_t file = 0;
    uint32_t where = 0;  // its line in the file, or its run index in a JSON document
    bool from_json = false;
    bool estimate = false;
    bool has_order = false;
};

struct HistoryLevel {
    size_t first = 0, last = 0;  // positions of its first and last run in the series
    size_t runs = 0, estimates = 0;
    double median = 0;
    // From the previous level: the ratio of the levels' weighted geometric
    // means less one, in per cent, with its 95 % interval; NaN for the first.
    double change_pct = 0, change_low_pct = 0, change_high_pct = 0;
    // Where the step could be (95 %): the positions of the first run of the
    // new level it may have been.
    size_t place_first = 0, place_last = 0;
};

// A slow drift: the fitted line's change from the first run to the last.
struct HistoryTrend {
    double total_pct = 0, low_pct = 0, high_pct = 0;
};

struct HistorySeries {
    std::string machine, settings, build;  // what keeps it apart from the others
    std::string name;                      // the machine as compare shows it
    std::vector<HistoryRun> runs;          // in the order of the history
    size_t left_out_undated = 0;           // no date (ordered by date) or no --order-by value
    size_t left_out_not_finite = 0;        // a figure that is not a positive number
    size_t estimates = 0;
    size_t held = 0;       // wild runs held to their neighbourhood in the fit
    double noise_pct = 0;  // one run's noise (a valid run's), per cent
    double penalty = 0;    // per step, in units of the noise's variance
    std::vector<HistoryLevel> levels;
    std::optional<HistoryTrend> trend;
    std::optional<GateResult> gate;  // with --fail-if-step-down
};

struct HistoryResult {
    std::string figure_key;   // "mwips"
    std::string figure_name;  // "MWIPS"
    std::string order_by;     // "date" or the context key
    double gate_pct = -1;
    std::vector<HistorySeries> series;
    std::vector<std::string> texts;  // labels, context, order values and files, shared
    size_t runs_read = 0;

    const std::string& text(uint32_t index) const { return texts[index]; }
};

// The date of a run as it is shown ("2026-01-01 00:00:00"), from its key.
std::string history_date(const HistoryRun& run);

// Reads the files into series (ordered, runs left out counted); `on_warning`
// gets each reader's warning, `on_failure` each file that cannot be read.
HistoryResult
read_history(const HistoryOptions& options, const WarningSink& on_warning,
             const std::function<void(const std::string&, const Failure&)>& on_failure);

// Runs `work` on `count` threads at most (as many as the machine has
// processors), this one among them, and waits for them all.
void run_on_threads(size_t count, const std::function<void()>& work);

// Fits every series: its levels and steps, or its trend, and the gate.
void analyse_history(HistoryResult& result);

// Runs the command: the status 0, 1 (a file could not be read, no run was
// found or the output could not be written), 4 (--fail-if-step-down found a
// step down beyond its limit) or 5 (a series could not be judged).
int run_history(const HistoryOptions& options);

}  // namespace whetstone
