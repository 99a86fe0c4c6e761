// The comparison as a picture: the eleven summary figures of each report as
// ratios to the baseline report, on a log scale, each report in a colour of
// its own. Up to columns_layout_most reports, grouped bars, one group per
// figure, with the MWIPS values written along their bars and a legend of the
// machines; beyond that, one row per report with its label and MWIPS, and a
// small horizontal bar per figure. Past chart_report_limit reports the first
// ones are drawn and the chart says so. Plain SVG 1.1: no script, no style
// sheet, no fonts beyond the generic sans-serif.
#pragma once

#include "groups.h"
#include "stored_report.h"

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

const size_t columns_layout_most = 6;
const size_t chart_report_limit = 200;

struct SvgSize {
    int width;
    int height;
};

// The size of the chart for this many reports.
SvgSize svg_chart_size(size_t reports);

// The colour of report `index` (from 0), "#rrggbb": the eight colours of
// Okabe and Ito, safe for the common colour-vision deficiencies, then hues a
// golden angle apart, in three lightnesses, so that neighbours always differ.
std::string report_colour(size_t index);

// Returns how many reports were drawn: all of them, or chart_report_limit.
size_t write_svg_chart(std::ostream& out, const std::vector<StoredReport>& reports,
                       size_t baseline);

// With repeated runs: MWIPS of every run as a dot, a row per group, on a
// linear scale, with the group's median as a line and its 95 % interval as a
// band (the range of the runs below 6 runs), and the verdict against the
// baseline group. Returns how many groups were drawn: all of them, or
// chart_report_limit.
size_t write_svg_dot_plot(std::ostream& out, const std::vector<StoredReport>& reports,
                          const GroupComparison& comparison);

}  // namespace whetstone
