// The comparison as a picture: an SVG grouped bar chart of the eleven
// summary figures as ratios to the baseline report, on a log scale, one
// colour per report, with a legend of the machines and the MWIPS values
// written on their bars. Plain SVG 1.1: no script, no style sheet, no fonts
// beyond the generic sans-serif.
#pragma once

#include "stored_report.h"

#include <ostream>
#include <vector>

struct SvgSize {
    int width;
    int height;
};

// The size of the chart for this many reports.
SvgSize svg_chart_size(size_t reports);

void write_svg_chart(std::ostream& out, const std::vector<StoredReport>& reports, size_t baseline);
