// The page's charts, inline SVG in an HTML page: per figure, every run as a
// dot with each group's median and its 95 % interval; the ratios to the
// baseline group with their intervals and the threshold's band; and each
// group's runs in the order they were made. Each scale is chosen from the
// data drawn, so that a change of a few per cent shows; every row names its
// group in text, and every mark has its value as a <title>.
#pragma once

#include "groups.h"
#include "stored_report.h"

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

// The machine a chart names beside group g: its first run's, where the
// groups' machines differ; else "".
std::string chart_machine(const std::vector<StoredReport>& reports,
                          const GroupComparison& comparison, size_t g);

void write_html_dot_chart(std::ostream& out, const std::vector<StoredReport>& reports,
                          const GroupComparison& comparison, int figure);
void write_html_ratio_chart(std::ostream& out, const std::vector<StoredReport>& reports,
                            const GroupComparison& comparison, int figure);
// Runs in the order of their dates, a panel per group with its own scale.
void write_html_time_chart(std::ostream& out, const std::vector<StoredReport>& reports,
                           const GroupComparison& comparison, int figure);

// A cluster run's ranks: a row per host (in the order the ranks name them,
// the last row gathering the hosts beyond the most drawn), each rank a dot
// at its MWIPS, with the job's median as a line.
void write_html_rank_chart(std::ostream& out, const std::vector<StoredRank>& ranks, double median);

// Series measured in turn, round by round (`whetstone ab`): one panel on a
// shared scale, each series a line of its colour through its rounds, named
// at the right; a value that is not finite (a failed run) leaves a gap.
void write_html_rounds_chart(std::ostream& out, const std::vector<std::string>& names,
                             const std::vector<std::vector<double>>& values, int figure);

// One series' runs in their order, each a dot, with each level's median
// drawn as a step line through its runs and every step marked where the new
// level starts. `levels` holds each level's first and last run (positions
// in `values`) and its median; `described` is markup, `figure_name` text.
struct ChartLevel {
    size_t first = 0, last = 0;
    double median = 0;
};
void write_html_levels_chart(std::ostream& out, const std::string& described,
                             const std::vector<double>& values,
                             const std::vector<ChartLevel>& levels, const std::string& figure_name);

// A group's members in the order of their dates (then as read).
std::vector<size_t> members_in_time_order(const std::vector<StoredReport>& reports,
                                          const ReportGroup& group);

}  // namespace whetstone
