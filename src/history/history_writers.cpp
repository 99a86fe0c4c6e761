/*
 * Turns a finished history record into plain text, Markdown, CSV, JSON or an HTML page on the
 * caller's stream. The text, Markdown and HTML writers share levels_table, series_summary and
 * trend_text, so their figures and wording agree. The CSV writer builds one wider table of its
 * own, and the JSON writer nests a series_json object per series. The HTML writer also runs the
 * JSON writer and embeds what it produced. Run, level and place indices are zero-based in the
 * record and gain 1 on output, so a new column or key must do the same.
 */
#include "history_writers.h"

#include "compare/comparison_table.h"
#include "compare/html_charts.h"
#include "compare/html_page.h"
#include "compare/markup_text.h"
#include "output/markup_table.h"
#include "output/utf8_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace whetstone {

namespace {

using ordered = nlohmann::ordered_json;

// Formats with a set number of decimals. NaN and infinity give an empty string, which the tables
// show as a blank cell; callers rely on this instead of testing each figure first.
std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value)) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The median as the reports print their figures: three significant places or more.
std::string median_text(double value)
{
    // Decimals shrink as the value grows: 123.4 prints as 123, 12.34 as 12.3, 1.234 as 1.23 and
    // 0.1234 as 0.123.
    return fixed(value, value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 3);
}

// A percentage that carries its sign even when positive: 3.21 gives "+3.2 %". A value that is not
// finite gives an empty string, as in fixed.
std::string signed_pct(double value)
{
    if (!std::isfinite(value)) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f %%", value);
    return text;
}

std::string series_title(const HistorySeries& series)
{
    return series.name + " (" + series.settings + "; " + series.build + ")";
}

// "30 runs by date, noise 0.52 % a run; 30 estimates (weighed alike: no valid run)".
std::string series_summary(const HistoryResult& result, const HistorySeries& series)
{
    // Built up clause by clause: runs and noise are stated for every series, while estimates, held
    // runs and left-out runs appear only when their count is above zero.
    std::string text = std::to_string(series.runs.size()) + " run" +
                       (series.runs.size() == 1 ? "" : "s") + " by " + result.order_by +
                       ", noise " + fixed(series.noise_pct, 2) + " % a run";
    if (series.estimates > 0) {
        // Two wordings, because a weight matters only between unlike runs: 30 estimates among 30
        // runs read "all alike", 3 among 30 read "weighed half".
        const bool all = series.estimates == series.runs.size();
        text += "; " + std::to_string(series.estimates) + " estimate" +
                (series.estimates == 1 ? "" : "s") +
                (all ? " (all alike: no valid run)" : " (weighed half)");
    }
    if (series.held > 0)
        text += "; " + std::to_string(series.held) + " wild run" + (series.held == 1 ? "" : "s") +
                " held within 3 noise deviations of the runs around";
    // Runs are left out for two separate reasons. With 2 undated and 1 not finite the clause reads
    // "3 left out (2 without a date, 1 without the figure)"; a reason with a zero count is not
    // mentioned.
    const size_t left_out = series.left_out_undated + series.left_out_not_finite;
    if (left_out > 0) {
        text += "; " + std::to_string(left_out) + " left out (";
        if (series.left_out_undated)
            text += std::to_string(series.left_out_undated) +
                    (result.order_by == "date" ? " without a date" : " without " + result.order_by);
        // The comma is wanted only when both reasons are listed.
        if (series.left_out_undated && series.left_out_not_finite) text += ", ";
        if (series.left_out_not_finite)
            text += std::to_string(series.left_out_not_finite) + " without the figure";
        text += ")";
    }
    return text;
}

// The sentence on a drift across the whole series, with its 95 % bounds. The trend is optional and
// is dereferenced here without a test, so a caller must check series.trend first, as the three
// writers that use this do.
std::string trend_text(const HistorySeries& series)
{
    const HistoryTrend& t = *series.trend;
    return "trend " + signed_pct(t.total_pct) +
           " from the first run to the last (95 %: " + signed_pct(t.low_pct) + " to " +
           signed_pct(t.high_pct) + "), a drift, not steps";
}

// The range of runs where a step may lie, counted from 1. Indices 11 and 13 give "12-14"; equal
// indices give a single number. Call it only for a level that has a step, as levels_table does.
std::string place_text(const HistoryLevel& level)
{
    if (level.place_first == level.place_last) return std::to_string(level.place_first + 1);
    return std::to_string(level.place_first + 1) + "-" + std::to_string(level.place_last + 1);
}

std::string interval_text(const HistoryLevel& level)
{
    // The change itself decides, not its bounds: a level with no step before it has no interval to
    // show.
    if (!std::isfinite(level.change_pct)) return "";
    return signed_pct(level.change_low_pct) + " to " + signed_pct(level.change_high_pct);
}

// The levels of a series as rows of cells, shared by the text and Markdown tables.
MarkupTable levels_table(const HistoryResult& result, const HistorySeries& series)
{
    MarkupTable table;
    // The first letter picks the alignment: "from" and "to" hold dates and go left, "level" and
    // "runs" hold counts and go right. A heading added to this list falls under the same test.
    for (const char* heading : {"level", "from", "to", "runs"})
        table.add_column(heading, heading[0] != 'f' && heading[0] != 't');
    table.add_column("median " + result.figure_name, true);
    table.add_column("change", true);
    table.add_column("95 % interval", true);
    table.add_column("first run");
    table.add_column("place 95 %");
    table.add_column("label");
    table.add_column("context");
    // Each row must list its cells in the order the columns were added above, since nothing but
    // position ties a cell to its heading.
    for (size_t k = 0; k < series.levels.size(); ++k) {
        const HistoryLevel& level = series.levels[k];
        // A level stores its first and last run as indices into series.runs, so both must be valid
        // there. Dates come from both ends, but label and context from the first run alone, the
        // one where the level begins.
        const HistoryRun& first = series.runs[level.first];
        const HistoryRun& last = series.runs[level.last];
        // A finite change marks a level that was reached by a step. Without one the place cell
        // stays blank, as the change and interval cells do through their own tests.
        const bool step = std::isfinite(level.change_pct);
        table.rows.push_back({std::to_string(k + 1), history_date(first), history_date(last),
                              std::to_string(level.runs), median_text(level.median),
                              signed_pct(level.change_pct), interval_text(level),
                              std::to_string(level.first + 1), step ? place_text(level) : "",
                              result.text(first.label), result.text(first.context)});
    }
    return table;
}

// Prints the table in two passes: the first finds the widest cell of each column, heading
// included, and the second pads to it. Widths come from display_width rather than the byte count,
// since UTF-8 text can take more bytes than screen columns. A row may not have more cells than the
// table has columns, as widths is indexed by cell.
void write_columns(std::ostream& out, const MarkupTable& table)
{
    std::vector<size_t> widths;
    for (const MarkupColumn& column : table.columns)
        widths.push_back(display_width(column.heading));
    for (const auto& row : table.rows)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], display_width(row[c]));
    // Indents a line by two spaces and parts its cells by one. Padding after the last filled cell
    // is stripped, so a row with blank label and context leaves no trailing spaces.
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text = " ";
        for (size_t c = 0; c < cells.size(); ++c) {
            text += " ";
            text += table.columns[c].right ? pad_left(cells[c], widths[c])
                                           : pad_right(cells[c], widths[c]);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << "\n";
    };
    std::vector<std::string> headings;
    for (const MarkupColumn& column : table.columns) headings.push_back(column.heading);
    line(headings);
    for (const auto& row : table.rows) line(row);
}

}  // namespace

void write_history_text(std::ostream& out, const HistoryResult& result)
{
    for (size_t s = 0; s < result.series.size(); ++s) {
        const HistorySeries& series = result.series[s];
        out << (s ? "\n" : "") << series_title(series) << "\n";
        out << "  " << series_summary(result, series) << "\n";
        // A series with no runs left still gets its title and summary, which tells how many were
        // left out, but no table.
        if (series.runs.empty()) continue;
        write_columns(out, levels_table(result, series));
        if (series.trend) out << "  " << trend_text(series) << "\n";
    }
}

void write_history_markdown(std::ostream& out, const HistoryResult& result)
{
    for (size_t s = 0; s < result.series.size(); ++s) {
        const HistorySeries& series = result.series[s];
        // Title and summary pass through markdown_cell because they contain names and settings
        // taken from the record, whose characters could otherwise act as markup.
        out << (s ? "\n" : "") << "### " << markdown_cell(series_title(series)) << "\n\n";
        out << markdown_cell(series_summary(result, series)) << "\n";
        if (series.runs.empty()) continue;
        // The blank line ends the summary paragraph; without it a Markdown reader may take the
        // table's heading row as part of that paragraph.
        out << "\n";
        write_markdown(out, levels_table(result, series));
        if (series.trend) out << "\n" << trend_text(series) << "\n";
    }
}

void write_history_csv(std::ostream& out, const HistoryResult& result)
{
    // One flat table for all series, so each row repeats its series' number, machine, settings and
    // build, and can be read without the rows around it. A series without levels adds no row.
    MarkupTable table;
    for (const char* heading : {"series",
                                "machine",
                                "settings",
                                "build",
                                "level",
                                "from",
                                "to",
                                "runs",
                                "estimates",
                                "median",
                                "change_pct",
                                "change_low_pct",
                                "change_high_pct",
                                "first_run",
                                "place_first_run",
                                "place_last_run",
                                "label",
                                "context",
                                "trend_pct",
                                "trend_low_pct",
                                "trend_high_pct"})
        table.add_column(heading);
    for (size_t s = 0; s < result.series.size(); ++s) {
        const HistorySeries& series = result.series[s];
        for (size_t k = 0; k < series.levels.size(); ++k) {
            const HistoryLevel& level = series.levels[k];
            const HistoryRun& first = series.runs[level.first];
            const bool step = std::isfinite(level.change_pct);
            // The trend belongs to the whole series, so its three figures are repeated on every
            // level's row, or left blank on all of them.
            const bool trend = series.trend.has_value();
            // Cells follow the order of the headings above. Figures use three fixed decimals
            // without a percent sign, so a change of 3.21 is 3.210 here and "+3.2 %" in the text
            // table.
            table.rows.push_back({std::to_string(s + 1),
                                  series.machine,
                                  series.settings,
                                  series.build,
                                  std::to_string(k + 1),
                                  history_date(first),
                                  history_date(series.runs[level.last]),
                                  std::to_string(level.runs),
                                  std::to_string(level.estimates),
                                  fixed(level.median, 3),
                                  fixed(level.change_pct, 3),
                                  fixed(level.change_low_pct, 3),
                                  fixed(level.change_high_pct, 3),
                                  std::to_string(level.first + 1),
                                  step ? std::to_string(level.place_first + 1) : "",
                                  step ? std::to_string(level.place_last + 1) : "",
                                  result.text(first.label),
                                  result.text(first.context),
                                  trend ? fixed(series.trend->total_pct, 3) : "",
                                  trend ? fixed(series.trend->low_pct, 3) : "",
                                  trend ? fixed(series.trend->high_pct, 3) : ""});
        }
    }
    write_csv(out, table);
}

namespace {

// A number, or null for one that is not finite.
ordered number(double value)
{
    // JSON has no notation for NaN or infinity, so a missing figure is written as an explicit
    // null.
    return std::isfinite(value) ? ordered(value) : ordered(nullptr);
}

// One run as an object. The position is the zero-based index in series.runs and is written plus 1,
// so it agrees with the "first_run" and "last_run" of the levels.
ordered run_json(const HistoryResult& result, const HistoryRun& run, size_t position)
{
    // The key tells how to read the number beside it: an index of a run when the source was JSON,
    // otherwise a line.
    ordered where = {{"file", result.text(run.file)}};
    where[run.from_json ? "run_index" : "line"] = run.where;
    // A negative date_key marks a run without a date, written as null.
    return {{"run", position + 1},
            {"date", run.date_key < 0 ? ordered(nullptr) : ordered(history_date(run))},
            {"value", run.value},
            {"estimate", run.estimate},
            {"label", result.text(run.label)},
            {"context", result.text(run.context)},
            {"source", where}};
}

ordered gate_json(const GateResult& gate)
{
    // Whatever is neither pass nor fail comes out as "not judged", so a new outcome would take
    // that name until it is given its own.
    const char* outcome = gate.outcome == GateOutcome::pass   ? "pass"
                          : gate.outcome == GateOutcome::fail ? "fail"
                                                              : "not judged";
    return {{"result", outcome}, {"reason", gate.reason}};
}

ordered series_json(const HistoryResult& result, const HistorySeries& series)
{
    // Made an array from the start, so a series without levels yields [] rather than null.
    ordered levels = ordered::array();
    for (const HistoryLevel& level : series.levels) {
        const bool step = std::isfinite(level.change_pct);
        levels.push_back({{"first_run", level.first + 1},
                          {"last_run", level.last + 1},
                          {"runs", level.runs},
                          {"estimates", level.estimates},
                          {"median", level.median},
                          {"change_pct", number(level.change_pct)},
                          {"change_low_pct", number(level.change_low_pct)},
                          {"change_high_pct", number(level.change_high_pct)},
                          {"place_first_run", step ? ordered(level.place_first + 1) : ordered()},
                          {"place_last_run", step ? ordered(level.place_last + 1) : ordered()},
                          {"first", run_json(result, series.runs[level.first], level.first)}});
    }
    // Stays null when the series has no trend; the key is written either way, as "gate" is below,
    // so a reader finds the same keys in each series.
    ordered trend = nullptr;
    if (series.trend)
        trend = {{"total_pct", series.trend->total_pct},
                 {"low_pct", series.trend->low_pct},
                 {"high_pct", series.trend->high_pct}};
    return {
        {"machine", series.machine},
        {"name", series.name},
        {"settings", series.settings},
        {"build", series.build},
        {"runs", series.runs.size()},
        {"estimates", series.estimates},
        {"left_out",
         {{"no_order_value", series.left_out_undated}, {"no_figure", series.left_out_not_finite}}},
        {"noise_pct", number(series.noise_pct)},
        {"penalty", number(series.penalty)},
        {"levels", levels},
        {"trend", trend},
        {"gate", series.gate ? gate_json(*series.gate) : ordered(nullptr)}};
}

}  // namespace

void write_history_json(std::ostream& out, const HistoryResult& result)
{
    // The ordered JSON type keeps keys in the order they are inserted, so this list sets the
    // layout of the document. A negative gate_pct means no limit was given and becomes null.
    ordered document = {{"schema", "whetstone-history"},
                        {"schema_version", history_schema_version},
                        {"figure", result.figure_key},
                        {"order_by", result.order_by},
                        {"estimate_weight", estimate_weight},
                        {"runs_read", result.runs_read},
                        {"fail_if_step_down_pct",
                         result.gate_pct < 0 ? ordered(nullptr) : ordered(result.gate_pct)}};
    ordered series = ordered::array();
    for (const HistorySeries& s : result.series) series.push_back(series_json(result, s));
    // Added last so that the long list of series follows the short header fields.
    document["series"] = series;
    // Indents by two spaces. Invalid UTF-8 in a name or label is replaced by U+FFFD; the library's
    // default handling would throw in the middle of the output.
    out << document.dump(2, ' ', false, ordered::error_handler_t::replace) << "\n";
}

void write_history_html(std::ostream& out, const HistoryResult& result)
{
    html_page_start(out, "whetstone history: " + result.figure_name + " by " + result.order_by);
    for (size_t s = 0; s < result.series.size(); ++s) {
        const HistorySeries& series = result.series[s];
        // Section ids count from 1, so they stay unique even when two series have the same title.
        html_section_start(out, "series-" + std::to_string(s + 1), series_title(series));
        out << "<p>" << markup_text(series_summary(result, series), 2000) << "</p>\n";
        // A series with no runs keeps its title and summary but has neither table nor chart. The
        // section's closing tag stands outside this test, because the section was opened in both
        // cases.
        if (!series.runs.empty()) {
            html_table(out, "Levels of " + series.name, levels_table(result, series));
            if (series.trend) out << "<p>" << markup_text(trend_text(series)) << "</p>\n";
            // The chart gets every run's value in run order, and the levels refer to them by
            // index. Dropping or sorting values here would put the level lines over the wrong
            // runs.
            std::vector<double> values;
            for (const HistoryRun& run : series.runs) values.push_back(run.value);
            std::vector<ChartLevel> levels;
            for (const HistoryLevel& level : series.levels)
                levels.push_back({level.first, level.last, level.median});
            write_html_levels_chart(out,
                                    markup_text(result.figure_name + " of " + series.name +
                                                " against run order, with its levels"),
                                    values, levels, result.figure_name);
        }
        out << "</section>\n";
    }
    // The JSON is produced by the same writer as the JSON format, so the embedded document and a
    // separate one have the same content.
    std::ostringstream json;
    write_history_json(json, result);
    html_page_end(out, "whetstone-history", json.str());
}

}  // namespace whetstone
