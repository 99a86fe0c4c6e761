/*
 * Draws the comparison's charts as SVG elements, written piece by piece to a stream. The chart
 * writers share one path: they feed their values to a Scale, finish it, open the element with
 * svg_start, draw grid, marks and texts, and close it. A Scale must be finished before a position
 * is asked of it, and what is written later covers what came before, so shading and grid lines go
 * first. The drawing helpers write their strings as given, so names go through markup_text on the
 * way. Values that are not finite get no mark and read "-" in the value texts.
 */
#include "html_charts.h"
#include "comparison_table.h"
#include "markup_text.h"
#include "svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace whetstone {

namespace {

const int chart_width = 760;
const int label_width = 250;  // the group's name, left of the plot
const int value_width = 190;  // the values in text, right of the plot
// Comes to 300 units, from x = 260 to 560, with a gap of 10 on either side. Text right of the plot
// starts at 568, so widening one column narrows the plot unless chart_width grows too.
const int plot_width = chart_width - label_width - value_width - 20;
const int plot_left = label_width + 10;
const int row_height = 34;
const int top_margin = 30;
const int axis_height = 40;
const size_t name_most = 34;     // characters of a name at font size 12 in label_width
const size_t machine_most = 44;  // and of a machine at font size 10

std::string px(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Enough digits to tell values a tenth of a per cent apart.
std::string value_text(double value)
{
    if (!std::isfinite(value)) return "-";
    char text[32];
    const double magnitude = std::fabs(value);
    // Digits before the point, so that about four significant ones are printed: 607.31 has three
    // and gives "607.3", 19.1 gives "19.10", and 12345 is kept whole without decimals. Values
    // below 1 count as one digit and get three decimals.
    const int digits = magnitude >= 1 ? static_cast<int>(std::log10(magnitude)) + 1 : 1;
    std::snprintf(text, sizeof text, "%.*f", std::max(0, 4 - digits), value);
    return text;
}

std::string tick_text(double value, double step)
{
    // Just the decimals the step needs: 0.05 gives 1.3, rounded up to 2. The small subtraction
    // keeps a step of 0.1, whose logarithm may come out a hair above 1, from getting a second
    // decimal.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The smallest step of the form 1, 2 or 5 times a power of ten that divides the range into no more
// than `most` parts. A range of 108 with most = 5 gives rough = 21.6 and power = 10, so 10 and 20
// are too small and 50 is taken; a rough of 7 passes all three factors and gives 10. high must lie
// above low, or the logarithm has no usable value.
double tick_step(double low, double high, int most)
{
    const double rough = (high - low) / most;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough) return factor * power;
    return 10 * power;
}

// A linear scale over [low, high], widened by a margin and to a least span
// of `least` so that equal values still have a scale.
struct Scale {
    // The bounds start crossed, so the first finite value sets both and finish() can tell that
    // none was taken.
    double low = INFINITY, high = -INFINITY;
    void take(double value)
    {
        if (std::isfinite(value)) low = std::min(low, value), high = std::max(high, value);
    }
    // To be called once, after the last take(), as a second call would widen the range again. The
    // factor 0.54 on each side makes the scale 1.08 spans wide, a margin of 4 % at either end:
    // values from 100 to 110 give 99.6 to 110.4. Two equal values of 100 with a least span of 1
    // give 99.46 to 100.54.
    void finish(double least)
    {
        if (!(low <= high)) low = 0, high = 1;
        const double span = std::max(high - low, least);
        const double middle = (low + high) / 2;
        low = middle - span * 0.54;
        high = middle + span * 0.54;
    }
    // Values beyond the scale are held at its ends, so a mark cannot leave the plot. NaN passes
    // through the clamp, which is why callers test for finite values first.
    double x(double value) const
    {
        return plot_left + (std::clamp(value, low, high) - low) / (high - low) * plot_width;
    }
};

// The description goes into an attribute as it is, so it must already be fit for markup. The
// viewBox has the same size as the element, so one unit of the layout constants is one pixel at
// the chart's natural size.
void svg_start(std::ostream& out, int height, const std::string& described)
{
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << chart_width << " "
        << height << "\" width=\"" << chart_width << "\" height=\"" << height
        << "\" role=\"img\" aria-label=\"" << described << "\" font-family=\"sans-serif\">\n";
}

// y is the text's baseline, not its middle, hence the "centre + 4" of the callers for text of size
// 12. The content is written unescaped: names must have gone through markup_text. The anchor is
// left out for "start", which is SVG's default.
void text(std::ostream& out, double x, double y, const std::string& content,
          const char* anchor = "start", int size = 12)
{
    out << "<text x=\"" << px(x) << "\" y=\"" << px(y) << "\" font-size=\"" << size << "\"";
    if (std::string(anchor) != "start") out << " text-anchor=\"" << anchor << "\"";
    out << ">" << content << "</text>\n";
}

void line(std::ostream& out, double x1, double y1, double x2, double y2, const char* colour,
          double width = 1)
{
    out << "<line x1=\"" << px(x1) << "\" y1=\"" << px(y1) << "\" x2=\"" << px(x2) << "\" y2=\""
        << px(y2) << "\" stroke=\"" << colour << "\" stroke-width=\"" << px(width) << "\"/>\n";
}

// Draws vertical grid lines, their labels and the axis line. It has to run before the marks are
// drawn, or the grid would lie over them.
void axis(std::ostream& out, const Scale& scale, int top, int bottom, const std::string& name,
          bool as_change)
{
    const double step = tick_step(scale.low, scale.high, 5);
    // The first tick is the first multiple of the step inside the scale: from 0.9892 with a step
    // of 0.005 it is 0.99.
    for (double tick = std::ceil(scale.low / step) * step; tick <= scale.high; tick += step) {
        const double x = scale.x(tick);
        line(out, x, top, x, bottom, "#c8c8c8");
        std::string label = tick_text(tick, step);
        if (as_change) {
            // The scale holds ratios but the labels show changes, so the step is turned into per
            // cent along with the tick: 1.005 with a step of 0.005 becomes 0.5 with a step of 0.5,
            // and reads "+0.5 %".
            const double pct = (tick - 1) * 100;
            label = tick_text(pct, step * 100);
            if (label == "-0") label = "0";
            label = (pct > 0 && label != "0" ? "+" : "") + label + " %";
        }
        text(out, x, bottom + 15, label, "middle", 11);
    }
    line(out, plot_left, bottom, plot_left + plot_width, bottom, "#000000");
    text(out, plot_left + plot_width / 2.0, bottom + 32, name, "middle", 12);
}

std::string runs_text(size_t runs)
{
    return std::to_string(runs) + (runs == 1 ? " run" : " runs");
}

// A row's name: the group's number and name and, where the groups' machines
// differ, its machine in smaller type beneath.
void row_label(std::ostream& out, const std::vector<StoredReport>& reports,
               const GroupComparison& comparison, size_t g, double centre)
{
    const std::string machine = chart_machine(reports, comparison, g);
    // Groups are numbered from 1 in the texts, from 0 in the code. The name is shortened before
    // markup_text, since cutting afterwards could split an escape sequence and would count its
    // characters as part of the name.
    const std::string name = std::to_string(g + 1) + ". " +
                             markup_text(shortened_in_middle(comparison.groups[g].name, name_most));
    // A lone name is centred on the row; with a machine beneath it the name moves up to make room
    // for both lines.
    if (machine.empty()) {
        text(out, 4, centre + 4, name);
        return;
    }
    text(out, 4, centre - 3, name);
    out << "<text x=\"4\" y=\"" << px(centre + 10) << "\" font-size=\"10\" fill=\"#333333\">"
        << markup_text(shortened_in_middle(machine, machine_most)) << "</text>\n";
}

}  // namespace

// Each group is represented by its first report, so no group may be empty. When all groups give
// the same label the result is empty, which row_label takes as a sign to leave the second line
// out.
std::string chart_machine(const std::vector<StoredReport>& reports,
                          const GroupComparison& comparison, size_t g)
{
    const std::string machine = machine_label(reports[comparison.groups[g].members.front()]);
    for (const ReportGroup& group : comparison.groups)
        if (machine_label(reports[group.members.front()]) != machine) return machine;
    return "";
}

std::vector<size_t> members_in_time_order(const std::vector<StoredReport>& reports,
                                          const ReportGroup& group)
{
    std::vector<size_t> members = group.members;
    // Stable, so runs whose dates compare equal stay in the order they were read. The sort works
    // on a copy; the group keeps its own order.
    std::stable_sort(members.begin(), members.end(), [&reports](size_t a, size_t b) {
        return display_date(reports[a].date_text) < display_date(reports[b].date_text);
    });
    return members;
}

void write_html_dot_chart(std::ostream& out, const std::vector<StoredReport>& reports,
                          const GroupComparison& comparison, int figure)
{
    const FigureComparison& f = comparison.figures[figure];
    const size_t groups = comparison.groups.size();
    Scale scale;
    for (size_t g = 0; g < groups; ++g) {
        for (double value : group_sample(reports, comparison.groups[g], figure)) scale.take(value);
        // The interval's ends are taken along with the runs, so that the band is not held back at
        // the edge of the scale.
        scale.take(f.medians[g].low);
        scale.take(f.medians[g].high);
    }
    // The least span is 1 % of the highest value, 6 for runs near 600, so that tiny differences
    // are not stretched over the whole plot. The 1e-9 keeps it above zero when all values are 0.
    scale.finish(std::max(std::fabs(scale.high), 1e-9) * 0.01);
    // Three groups put the bottom at 30 + 3 * 34 = 132, and the whole chart at 176 with the axis
    // beneath.
    const int bottom = top_margin + static_cast<int>(groups) * row_height;
    const std::string name = markup_text(figure_name(figure));
    svg_start(out, bottom + axis_height + 4,
              name + " of every run, with each group's median and its 95 % interval");
    text(out, plot_left, 16, "Dots: runs. Bar: median. Band: 95 % interval of the median.", "start",
         11);
    axis(out, scale, top_margin, bottom, name, false);
    for (size_t g = 0; g < groups; ++g) {
        const MedianInterval& m = f.medians[g];
        const double centre = top_margin + (static_cast<double>(g) + 0.5) * row_height;
        const std::string colour = report_colour(g);
        if (g % 2 == 1)
            out << "<rect x=\"" << plot_left << "\" y=\"" << px(centre - row_height / 2.0)
                << "\" width=\"" << plot_width << "\" height=\"" << row_height
                << "\" fill=\"#000000\" fill-opacity=\"0.04\"/>\n";
        row_label(out, reports, comparison, g, centre);
        // The band is at least 1 unit wide, so an interval whose ends coincide can still be seen
        // and pointed at. Its tooltip calls it a range of the runs where the 95 % level was not
        // reached.
        if (std::isfinite(m.low) && std::isfinite(m.high))
            out << "<rect x=\"" << px(scale.x(m.low)) << "\" y=\"" << px(centre - 9)
                << "\" width=\"" << px(std::max(scale.x(m.high) - scale.x(m.low), 1.0))
                << "\" height=\"18\" fill=\"" << colour << "\" fill-opacity=\"0.3\"><title>"
                << (m.reached ? "95 % interval of the median: " : "range of the runs: ")
                << value_text(m.low) << " to " << value_text(m.high) << "</title></rect>\n";
        if (std::isfinite(m.median))
            line(out, scale.x(m.median), centre - 12, scale.x(m.median), centre + 12, "#000000", 3);
        size_t run = 0;
        for (size_t i : comparison.groups[g].members) {
            const double value = reports[i].figures[figure];
            if (!std::isfinite(value)) continue;
            // The dots cycle through five heights, from 6 above the centre to 6 below, so that
            // near-equal runs do not hide one another. The height carries no value; the sixth dot
            // is back at the first height. Only drawn runs are counted.
            const double y = centre + (static_cast<double>(run++ % 5) - 2) * 3;
            out << "<circle cx=\"" << px(scale.x(value)) << "\" cy=\"" << px(y)
                << "\" r=\"3.5\" fill=\"" << colour << "\" stroke=\"#000000\" stroke-width=\"0.6\">"
                << "<title>" << markup_text(report_source(reports[i])) << ": " << value_text(value)
                << "</title></circle>\n";
        }
        text(out, plot_left + plot_width + 8, centre + 4,
             "median " + value_text(m.median) + ", " + runs_text(static_cast<size_t>(m.count)));
    }
    out << "</svg>\n";
}

// One row per host in the order of first appearance, up to 32; ranks of later hosts share one more
// row. row_of runs parallel to ranks and is filled in the same pass that collects the hosts and
// the scale.
void write_html_rank_chart(std::ostream& out, const std::vector<StoredRank>& ranks, double median)
{
    const size_t most_hosts = 32;
    std::vector<std::string> hosts;
    std::vector<size_t> row_of;
    Scale scale;
    for (const StoredRank& rank : ranks) {
        auto found = std::find(hosts.begin(), hosts.end(), rank.host);
        // insert returns the place of the new element, so the row number below is right even if
        // the vector was reallocated. Once 32 hosts are known, a new one leaves found at the end
        // and its rank gets most_hosts as its row.
        if (found == hosts.end() && hosts.size() < most_hosts)
            found = hosts.insert(hosts.end(), rank.host);
        row_of.push_back(found == hosts.end() ? most_hosts
                                              : static_cast<size_t>(found - hosts.begin()));
        scale.take(rank.mwips);
    }
    scale.take(median);
    scale.finish(std::max(std::fabs(scale.high), 1e-9) * 0.01);
    // The shared row exists only if some rank was given it: 40 hosts make 33 rows, 32 hosts make
    // 32.
    const bool more = std::find(row_of.begin(), row_of.end(), most_hosts) != row_of.end();
    const size_t rows = hosts.size() + (more ? 1 : 0);
    const int bottom = top_margin + static_cast<int>(rows) * row_height;
    svg_start(out, bottom + axis_height + 4, "MWIPS of each rank, by host, with the job's median");
    text(out, plot_left, 16, "Dots: ranks (red: slow). Line: the job's median.", "start", 11);
    axis(out, scale, top_margin, bottom, "MWIPS", false);
    for (size_t row = 0; row < rows; ++row) {
        const double centre = top_margin + (static_cast<double>(row) + 0.5) * row_height;
        const std::string host =
            row < hosts.size() ? (hosts[row].empty() ? "-" : hosts[row]) : "other hosts";
        text(out, 4, centre + 4, markup_text(shortened_in_middle(host, name_most)));
        size_t on_row = 0;
        for (size_t i = 0; i < ranks.size(); ++i) {
            const StoredRank& rank = ranks[i];
            // A rank beyond the listed hosts has row 32, which equals hosts.size() then, and so
            // lands in the last row. Its tooltip still names its own host.
            if (std::min(row_of[i], hosts.size()) != row || !std::isfinite(rank.mwips)) continue;
            const double y = centre + (static_cast<double>(on_row++ % 5) - 2) * 3;
            out << "<circle cx=\"" << px(scale.x(rank.mwips)) << "\" cy=\"" << px(y)
                << "\" r=\"3.5\" fill=\"" << (rank.slow ? "#d62728" : "#1f77b4")
                << "\" stroke=\"#000000\" stroke-width=\"0.6\"><title>rank " << rank.rank << " on "
                << markup_text(rank.host, 80) << ": " << value_text(rank.mwips)
                << "</title></circle>\n";
        }
    }
    // One line through all rows, drawn last so that the dots do not cover it.
    if (std::isfinite(median))
        line(out, scale.x(median), top_margin, scale.x(median), bottom, "#000000", 2);
    text(out, plot_left + plot_width + 8, top_margin + 12, "median " + value_text(median));
    out << "</svg>\n";
}

void write_html_ratio_chart(std::ostream& out, const std::vector<StoredReport>& reports,
                            const GroupComparison& comparison, int figure)
{
    const FigureComparison& f = comparison.figures[figure];
    const size_t groups = comparison.groups.size();
    // A threshold of 1 % gives 0.01, so the shaded band runs from 0.99 to 1.01. Both ends are
    // taken into the scale, which keeps the band and the line at 1 in view even when all the
    // ratios lie far to one side.
    const double band = comparison.threshold_pct / 100;
    Scale scale;
    scale.take(1 - band);
    scale.take(1 + band);
    for (size_t g = 0; g < groups; ++g) {
        // The baseline's entry in versus is never filled, so it must not reach the scale.
        if (g == comparison.baseline) continue;
        scale.take(f.versus[g].ratio.ratio);
        if (f.versus[g].ratio.has_interval) {
            scale.take(f.versus[g].ratio.low);
            scale.take(f.versus[g].ratio.high);
        }
    }
    // An absolute span is enough here, as the values are ratios around 1.
    scale.finish(0.01);
    const int bottom = top_margin + static_cast<int>(groups) * row_height;
    const std::string name = markup_text(figure_name(figure));
    svg_start(out, bottom + axis_height + 4,
              name + " of each group against group " + std::to_string(comparison.baseline + 1) +
                  ", with 95 % intervals and the threshold's band");
    text(out, plot_left, 16,
         "Change against group " + std::to_string(comparison.baseline + 1) +
             ". Shaded: within the threshold of " + tick_text(comparison.threshold_pct, 0.1) +
             " %.",
         "start", 11);
    // Written before the axis and the rows, so that grid lines and marks stay visible over the
    // shading.
    out << "<rect x=\"" << px(scale.x(1 - band)) << "\" y=\"" << top_margin << "\" width=\""
        << px(scale.x(1 + band) - scale.x(1 - band)) << "\" height=\"" << bottom - top_margin
        << "\" fill=\"#bbbbbb\" fill-opacity=\"0.35\"><title>the threshold: changes below "
        << tick_text(comparison.threshold_pct, 0.1)
        << " % are no clear difference</title></rect>\n";
    axis(out, scale, top_margin, bottom, "change in " + name, true);
    line(out, scale.x(1), top_margin, scale.x(1), bottom, "#000000", 1.5);
    for (size_t g = 0; g < groups; ++g) {
        const double centre = top_margin + (static_cast<double>(g) + 0.5) * row_height;
        row_label(out, reports, comparison, g, centre);
        if (g == comparison.baseline) {
            text(out, plot_left + plot_width + 8, centre + 4, "baseline");
            continue;
        }
        const SampleComparison& c = f.versus[g];
        const std::string colour = report_colour(g);
        // Without an interval the row shows only the dot, and the text at the right only the
        // ratio. With one, the bar ends in two upright caps and the text reads like "0.970 [0.965,
        // 0.976]".
        if (c.ratio.has_interval) {
            line(out, scale.x(c.ratio.low), centre, scale.x(c.ratio.high), centre, colour.c_str(),
                 4);
            line(out, scale.x(c.ratio.low), centre - 6, scale.x(c.ratio.low), centre + 6,
                 "#000000");
            line(out, scale.x(c.ratio.high), centre - 6, scale.x(c.ratio.high), centre + 6,
                 "#000000");
        }
        if (std::isfinite(c.ratio.ratio))
            out << "<circle cx=\"" << px(scale.x(c.ratio.ratio)) << "\" cy=\"" << px(centre)
                << "\" r=\"5\" fill=\"" << colour << "\" stroke=\"#000000\" stroke-width=\"1\">"
                << "<title>ratio " << ratio_text(c.ratio.ratio) << "</title></circle>\n";
        std::string described = ratio_text(c.ratio.ratio);
        if (c.ratio.has_interval)
            described += " [" + ratio_text(c.ratio.low) + ", " + ratio_text(c.ratio.high) + "]";
        text(out, plot_left + plot_width + 8, centre - 2, described);
        text(out, plot_left + plot_width + 8, centre + 11, verdict_text(c.verdict), "start", 11);
    }
    out << "</svg>\n";
}

void write_html_time_chart(std::ostream& out, const std::vector<StoredReport>& reports,
                           const GroupComparison& comparison, int figure)
{
    const size_t groups = comparison.groups.size();
    const int panel = 44;
    const int height = top_margin + static_cast<int>(groups) * panel + 8;
    const std::string name = markup_text(figure_name(figure));
    svg_start(out, height, name + " of each group's runs in the order of their dates");
    text(out, plot_left, 16, "Runs left to right in time order; each row has its own scale.",
         "start", 11);
    for (size_t g = 0; g < groups; ++g) {
        const int top = top_margin + static_cast<int>(g) * panel;
        const std::vector<size_t> order = members_in_time_order(reports, comparison.groups[g]);
        // A scale of its own for each row, so that a slow group's changes over time are not
        // flattened by a faster group. Heights can therefore be compared within a row but not
        // between rows.
        Scale scale;
        for (size_t i : order) scale.take(reports[i].figures[figure]);
        // Kept before finish() widens the bounds, as the texts at the right must give the runs'
        // real extremes and not the ends of the scale.
        const double lowest = scale.low, highest = scale.high;
        // A least span of 0.2 %, 1.2 for runs near 600, finer than the 1 % of the other charts, so
        // that slow drifts show.
        scale.finish(std::max(std::fabs(scale.high), 1e-9) * 0.002);
        text(out, 4, top + panel / 2.0 + 4,
             std::to_string(g + 1) + ". " +
                 markup_text(shortened_in_middle(comparison.groups[g].name, name_most)));
        out << "<rect x=\"" << plot_left << "\" y=\"" << top + 3 << "\" width=\"" << plot_width
            << "\" height=\"" << panel - 6 << "\" fill=\"none\" stroke=\"#c8c8c8\"/>\n";
        // Runs are spaced evenly by their place in the order, not by the time between them, with 8
        // units free at either end. A single run sits at the left, where a step of 0 avoids
        // dividing by zero.
        const double step = order.size() > 1 ? static_cast<double>(plot_width - 16) /
                                                   static_cast<double>(order.size() - 1)
                                             : 0;
        // SVG's y grows downwards, so the value is subtracted: the scale's high end lies 8 below
        // the panel's top and its low end 8 above the bottom.
        auto y_of = [&](double value) {
            return top + panel - 8 - (value - scale.low) / (scale.high - scale.low) * (panel - 16);
        };
        std::string points;
        std::ostringstream dots;
        for (size_t n = 0; n < order.size(); ++n) {
            const StoredReport& report = reports[order[n]];
            const double value = report.figures[figure];
            // A skipped run still uses up its place n, so the later ones keep their positions and
            // the line joins the neighbours across the gap.
            if (!std::isfinite(value)) continue;
            const double x = plot_left + 8 + step * static_cast<double>(n);
            points += (points.empty() ? "" : " ") + px(x) + "," + px(y_of(value));
            dots << "<circle cx=\"" << px(x) << "\" cy=\"" << px(y_of(value))
                 << "\" r=\"2.5\" fill=\"" << report_colour(g) << "\" stroke=\"#000000\" "
                 << "stroke-width=\"0.5\"><title>" << markup_text(display_date(report.date_text))
                 << ", " << markup_text(report_source(report)) << ": " << value_text(value)
                 << "</title></circle>\n";
        }
        if (order.size() > 1 && !points.empty())
            out << "<polyline points=\"" << points
                << "\" fill=\"none\" stroke=\"#555555\" stroke-width=\"1\"/>\n";
        // The dots are collected apart and written after the line, so that they lie on top of it.
        out << dots.str();
        text(out, plot_left + plot_width + 8, top + 14, "highest " + value_text(highest), "start",
             11);
        text(out, plot_left + plot_width + 8, top + panel - 6, "lowest " + value_text(lowest),
             "start", 11);
    }
    out << "</svg>\n";
}

// One line per side on a common vertical scale. values[s] belongs to names[s], so names needs at
// least as many entries as values.
void write_html_rounds_chart(std::ostream& out, const std::vector<std::string>& names,
                             const std::vector<std::vector<double>>& values, int figure)
{
    const int height = 240, top = top_margin, bottom = height - axis_height;
    const std::string name = markup_text(figure_name(figure));
    Scale scale;
    size_t rounds = 0;
    for (const std::vector<double>& series : values) {
        for (double value : series) scale.take(value);
        // The longest series sets the spacing; a shorter one ends before the right edge.
        rounds = std::max(rounds, series.size());
    }
    scale.finish(std::max(std::fabs(scale.high), 1e-9) * 0.01);
    svg_start(out, height, name + " of each side, round by round");
    text(out, plot_left, 16, "Rounds left to right; each side a line.", "start", 11);
    const double step =
        rounds > 1 ? static_cast<double>(plot_width - 16) / static_cast<double>(rounds - 1) : 0;
    auto y_of = [&](double value) {
        return bottom - 6 - (value - scale.low) / (scale.high - scale.low) * (bottom - top - 12);
    };
    // The vertical scale, its ticks at the left of the plot.
    const double tick = tick_step(scale.low, scale.high, 4);
    // Horizontal grid lines are drawn here because axis() only handles scales that run from left
    // to right.
    for (double t = std::ceil(scale.low / tick) * tick; t <= scale.high; t += tick) {
        line(out, plot_left, y_of(t), plot_left + plot_width, y_of(t), "#c8c8c8");
        text(out, plot_left - 6, y_of(t) + 4, tick_text(t, tick), "end", 11);
    }
    text(out, plot_left - 6, top - 8, name, "end", 11);
    line(out, plot_left, bottom, plot_left + plot_width, bottom, "#000000");
    // Long series label only some rounds: 25 rounds give a stride of 2 and the labels 1, 3, up to
    // 25. Below 10 rounds the division yields 0, and without the floor of 1 the loop would not
    // end.
    for (size_t n = 0; n < rounds; n += std::max<size_t>(1, rounds / 10))
        text(out, plot_left + 8 + step * static_cast<double>(n), bottom + 15, std::to_string(n + 1),
             "middle", 11);
    text(out, plot_left + plot_width / 2.0, bottom + 32, "round", "middle", 12);
    for (size_t s = 0; s < values.size(); ++s) {
        const std::string colour = report_colour(s);
        std::string points;
        std::ostringstream dots;
        for (size_t n = 0; n < values[s].size(); ++n) {
            const double value = values[s][n];
            if (!std::isfinite(value)) continue;
            const double x = plot_left + 8 + step * static_cast<double>(n);
            points += (points.empty() ? "" : " ") + px(x) + "," + px(y_of(value));
            dots << "<circle cx=\"" << px(x) << "\" cy=\"" << px(y_of(value))
                 << "\" r=\"3\" fill=\"" << colour
                 << "\" stroke=\"#000000\" stroke-width=\"0.5\"><title>" << markup_text(names[s])
                 << ", round " << n + 1 << ": " << value_text(value) << "</title></circle>\n";
        }
        if (!points.empty())
            out << "<polyline points=\"" << points << "\" fill=\"none\" stroke=\"" << colour
                << "\" stroke-width=\"1.5\"/>\n";
        out << dots.str();
        // The legend goes down the right-hand side, 18 units a side, each with a square in its
        // line's colour.
        const double y = top + 14 + 18 * static_cast<double>(s);
        out << "<rect x=\"" << plot_left + plot_width + 8 << "\" y=\"" << px(y - 9)
            << "\" width=\"10\" height=\"10\" fill=\"" << colour << "\"/>\n";
        text(out, plot_left + plot_width + 22, y,
             markup_text(shortened_in_middle(names[s], name_most)));
    }
    out << "</svg>\n";
}

// Draws the runs in order and over them a line through the levels' medians. The figure is named by
// the text passed in, which hides the function of the same name here. The description is handed on
// as it comes, so the caller must make it fit for markup.
void write_html_levels_chart(std::ostream& out, const std::string& described,
                             const std::vector<double>& values,
                             const std::vector<ChartLevel>& levels, const std::string& figure_name)
{
    const int height = 240, top = top_margin, bottom = height - axis_height;
    const std::string name = markup_text(figure_name);
    Scale scale;
    for (double value : values) scale.take(value);
    scale.finish(std::max(std::fabs(scale.high), 1e-9) * 0.01);
    svg_start(out, height, described);
    text(out, plot_left, 16, "Runs in order left to right; each level's median a step line.",
         "start", 11);
    const size_t runs = values.size();
    // No values are written at the right, so the plot takes in that column as well: the runs
    // spread over 474 units, from x = 268 to 742, and the grid reaches 8 further.
    const double width = plot_width + value_width - 16;
    const double step = runs > 1 ? width / static_cast<double>(runs - 1) : 0;
    auto x_of = [&](size_t n) { return plot_left + 8 + step * static_cast<double>(n); };
    auto y_of = [&](double value) {
        // Only the runs set the scale, not the levels' medians, so a median outside it is held at
        // the edge.
        const double v = std::clamp(value, scale.low, scale.high);
        return bottom - 6 - (v - scale.low) / (scale.high - scale.low) * (bottom - top - 12);
    };
    const double tick = tick_step(scale.low, scale.high, 4);
    for (double t = std::ceil(scale.low / tick) * tick; t <= scale.high; t += tick) {
        line(out, plot_left, y_of(t), plot_left + width + 16, y_of(t), "#c8c8c8");
        text(out, plot_left - 6, y_of(t) + 4, tick_text(t, tick), "end", 11);
    }
    text(out, plot_left - 6, top - 8, name, "end", 11);
    line(out, plot_left, bottom, plot_left + width + 16, bottom, "#000000");
    for (size_t n = 0; n < runs; n += std::max<size_t>(1, runs / 10))
        text(out, x_of(n), bottom + 15, std::to_string(n + 1), "middle", 11);
    text(out, plot_left + (width + 16) / 2.0, bottom + 32, "run", "middle", 12);
    for (size_t n = 0; n < runs; ++n) {
        if (!std::isfinite(values[n])) continue;
        out << "<circle cx=\"" << px(x_of(n)) << "\" cy=\"" << px(y_of(values[n]))
            << "\" r=\"2.5\" fill=\"#7a9cc6\"><title>run " << n + 1 << ": " << value_text(values[n])
            << "</title></circle>\n";
    }
    // The step line: flat through each level, vertical where the next begins.
    std::string points;
    for (size_t k = 0; k < levels.size(); ++k) {
        const ChartLevel& level = levels[k];
        // first and last are indexes of runs counted from 0, both belonging to the level. A level
        // that points past the values, or has no finite median, is left out of the line.
        if (level.first >= runs || level.last >= runs || !std::isfinite(level.median)) continue;
        // Levels meet halfway between two runs. If one ends at run index 4 and the next starts at
        // 5, both get the same x midway, and the joined points make the vertical step there. The
        // outer ends stop at the first and last run of their levels.
        const double start = k == 0 ? x_of(level.first) : x_of(level.first) - step / 2;
        const double end = k + 1 == levels.size() ? x_of(level.last) : x_of(level.last) + step / 2;
        const double y = y_of(level.median);
        points +=
            (points.empty() ? "" : " ") + px(start) + "," + px(y) + " " + px(end) + "," + px(y);
        // Step k lies between levels k and k + 1 as counted from 1, so the first level has none.
        // For k = 1 starting at index 5 the label reads "step 1" and the tooltip "step to level 2
        // at run 6".
        if (k > 0) {
            out << "<line x1=\"" << px(start) << "\" y1=\"" << top << "\" x2=\"" << px(start)
                << "\" y2=\"" << bottom << "\" stroke=\"#a00000\" stroke-width=\"1\" "
                << "stroke-dasharray=\"4 3\"><title>step to level " << k + 1 << " at run "
                << level.first + 1 << "</title></line>\n";
            text(out, start + 3, top + 10, "step " + std::to_string(k), "start", 10);
        }
    }
    if (!points.empty())
        out << "<polyline points=\"" << points
            << "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
    out << "</svg>\n";
}

}  // namespace whetstone
