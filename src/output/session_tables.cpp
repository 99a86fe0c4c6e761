/*
 * Builds one table from a session's statistics and hands it to a CSV or a Markdown renderer. Both
 * writers go through the same builder, so their files have the same rows and columns, and the
 * rounding they pass decides only how a figure becomes text. Loop names and units come from the
 * session's first run, the numbers from the statistics.
 */
#include "session_tables.h"
#include "markup_table.h"
#include "text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace whetstone {

namespace {

enum class Rounding { none, console };

std::string cell(double value, Rounding rounding, bool percent = false)
{
    // Tested before any formatting, since printf would write a NaN or an infinity as a word.
    if (!std::isfinite(value)) return rounding == Rounding::none ? "" : "-";
    if (rounding == Rounding::none) return round_trip_text(value);
    char text[48];
    // `percent` counts only here: a spread of 0.0123 becomes "1.23 %" on this path and stays
    // 0.0123 in the unrounded one.
    std::snprintf(text, sizeof text, percent ? "%.2f %%" : "%.3f", percent ? value * 100 : value);
    return text;
}

MarkupTable statistics_table(const Session& session, const SessionStatistics& statistics,
                             Rounding rounding)
{
    MarkupTable table;
    table.add_column("figure");
    table.add_column("unit");
    for (const char* heading : {"runs", "median", "min", "max", "mean", "stddev", "spread"})
        table.add_column(heading, true);
    const auto add = [&](const std::string& name, const std::string& unit, const Statistics& s) {
        table.rows.push_back({name, unit, std::to_string(s.count), cell(s.median, rounding),
                              cell(s.min, rounding), cell(s.max, rounding), cell(s.mean, rounding),
                              cell(s.stddev, rounding), cell(s.spread, rounding, true)});
    };
    // front() needs at least one run; a session without runs gets the MWIPS row alone.
    if (!session.runs.empty()) {
        const RunFigures& first = session.runs.front();
        for (int n = 1; n <= 8; ++n)
            add(trimmed(first.heading[n]), rate_unit(first.rate_kind[n]), statistics.loops[n]);
    }
    add("MWIPS", "MWIPS", statistics.mwips);
    return table;
}

}  // namespace

void write_statistics_csv(std::ostream& out, const Session& session,
                          const SessionStatistics& statistics)
{
    write_csv(out, statistics_table(session, statistics, Rounding::none));
}

void write_statistics_markdown(std::ostream& out, const Session& session,
                               const SessionStatistics& statistics)
{
    write_markdown(out, statistics_table(session, statistics, Rounding::console));
}

}  // namespace whetstone
