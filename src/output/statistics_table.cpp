/*
 * Lays out the statistics of repeated runs as fixed-width console text: a heading, a row per loop,
 * the MWIPS row and, when the runs disagree too much, a warning. The block is gathered in one
 * string and reaches the stream in a single write at the end.
 */
#include "statistics_table.h"

#include <cmath>
#include <cstdio>

namespace whetstone {

namespace {

std::string spread_text(double spread)
{
    // The dash is padded to seven columns, the width "%6.2f%%" gives, so it ends under the
    // percentages.
    if (std::isnan(spread)) return "      -";
    char text[32];
    std::snprintf(text, sizeof text, "%6.2f%%", spread * 100);
    return text;
}

std::string table_line(const char* name, const char* unit, const Statistics& s)
{
    char line[160];
    std::snprintf(line, sizeof line, "%-17s %-6s %11.3f %11.3f %11.3f %s\n", name, unit, s.median,
                  s.min, s.max, spread_text(s.spread).c_str());
    return line;
}

}  // namespace

void write_statistics(std::ostream& out, const SessionStatistics& statistics,
                      const RunFigures& first_run)
{
    char heading[160];
    std::snprintf(heading, sizeof heading, "%-24s %11s %11s %11s %7s\n",
                  ("Statistics of " + std::to_string(statistics.mwips.count) + " runs").c_str(),
                  "Median", "Min", "Max", "Spread");
    std::string text = std::string("\n") + heading + "\n";
    for (int n = 1; n <= 8; ++n) {
        text += table_line(first_run.heading[n], rate_unit(first_run.rate_kind[n]),
                           statistics.loops[n]);
    }
    text += "\n" + table_line("MWIPS", "", statistics.mwips);
    // The warning is judged on robust_spread while the row above prints `spread`, so the two
    // percentages can differ. Against the limit of 0.015, a value of 0.02 warns with "2.0%" and
    // 0.015 itself does not.
    const double spread = statistics.mwips.robust_spread;
    // A NaN compares false with the limit, so it needs its own test to raise the warning.
    if (std::isnan(spread) || spread > verdict_spread_limit) {
        char amount[32] = "an unknown amount";
        if (!std::isnan(spread)) std::snprintf(amount, sizeof amount, "%.1f%%", spread * 100);
        char warning[400];
        std::snprintf(
            warning, sizeof warning,
            "\nWarning: MWIPS varied by %s between the runs (1.4826 x MAD / median), more "
            "than %g%%.\nThe machine is busy or its clock speed is changing, so these "
            "figures are not reliable.\n",
            amount, verdict_spread_limit * 100);
        text += warning;
    }
    out << text;
}

}  // namespace whetstone
