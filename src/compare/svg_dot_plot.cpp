// The dot plot of every run's MWIPS, a row per group.
#include "svg_chart.h"
#include "comparison_table.h"
#include "svg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace whetstone {

namespace {

using namespace svg;  // the writer's elements and the page's geometry

// The dot plot.
const int dot_label_width = 330;
const int dot_plot_width = 600;
// The marks of a row reach at most 13 pixels from its centre (the median's line), within the 22 on
// either side, so neighbouring rows never touch.
const int dot_row_height = 44;
// Holds the tick values, 16 pixels below the plot, and the axis title, 36 below.
const int dot_axis_height = 46;
const double dot_radius = 3.5;
const size_t dot_label_most = 40;

// Round steps (1, 2 or 5 times a power of ten) over [low, high], about six.
std::vector<double> linear_ticks(double low, double high)
{
    // Needs low < high: an empty span would make the logarithm below infinite. For -0.08 to 1.08,
    // rough is 0.193 and power 0.1; the factor 1 falls short and 2 is enough, so the step is 0.2
    // and the ticks run from 0 to 1.
    const double rough = (high - low) / 6;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    std::vector<double> ticks;
    // Starts at the first multiple of the step inside the range, so no tick lies left of the plot.
    // The step is at least a sixth of the span, which gives seven ticks at most; the limit of 20
    // only bounds the loop.
    for (double tick = std::ceil(low / step) * step; tick <= high && ticks.size() < 20;
         tick += step)
        ticks.push_back(tick);
    return ticks;
}

// Whole numbers from 100 up, three significant digits below: 12.34 gives "12.3". With "%.3g"
// throughout, 4000 would come out as "4e+03".
std::string value_label(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.3g", value);
    return text;
}

// The dot plot's geometry: a linear scale over every run's MWIPS drawn.
struct DotLayout {
    size_t drawn = 0;
    // An inverted range, so that the first finite value sets both ends. x_of must wait until
    // dot_layout has widened it, because it divides by high - low and std::clamp requires low <=
    // high.
    double low = INFINITY, high = -INFINITY;
    int plot_left = row_margin + dot_label_width;
    int plot_top = title_height + 10;
    int plot_bottom = 0;

    double x_of(double value) const
    {
        return plot_left + (std::clamp(value, low, high) - low) / (high - low) * dot_plot_width;
    }
};

// Finds the range over the finite values of the drawn groups, then widens it. Runs of 4000 and
// 5000 get a pad of 80, hence 3920 to 5080, and 4500 falls 300 pixels into the 600 of the plot.
// Groups past chart_report_limit don't stretch the scale.
DotLayout dot_layout(const std::vector<StoredReport>& reports, const GroupComparison& comparison)
{
    DotLayout layout;
    layout.drawn = std::min(comparison.groups.size(), chart_report_limit);
    for (size_t g = 0; g < layout.drawn; ++g)
        for (double value : group_sample(reports, comparison.groups[g], mwips_figure))
            if (std::isfinite(value)) {
                layout.low = std::min(layout.low, value);
                layout.high = std::max(layout.high, value);
            }
    // Still inverted when no finite value was found; 0 to 1 then gives the axis something to show.
    if (!(layout.low <= layout.high)) layout.low = 0, layout.high = 1;
    // The second and third terms keep the range from being empty when all values are equal: a
    // single run of 4000 gets a pad of 20, and values of 0 get 1e-9.
    const double pad =
        std::max((layout.high - layout.low) * 0.08, std::max(std::fabs(layout.high) * 0.005, 1e-9));
    layout.low -= pad;
    layout.high += pad;
    layout.plot_bottom = layout.plot_top + static_cast<int>(layout.drawn) * dot_row_height;
    return layout;
}

void write_dot_axis(std::ostream& out, const DotLayout& layout)
{
    for (double tick : linear_ticks(layout.low, layout.high)) {
        const std::string x = number(layout.x_of(tick));
        rule(out, {"x1", x}, {"y1", layout.plot_top}, {"x2", x}, {"y2", layout.plot_bottom},
             "#d0d0d0");
        element(out, "text",
                {{"x", x},
                 {"y", layout.plot_bottom + 16},
                 {"font-size", "12"},
                 {"text-anchor", "middle"}},
                value_label(tick));
    }
    rule(out, {"x1", layout.plot_left}, {"y1", layout.plot_bottom},
         {"x2", layout.plot_left + dot_plot_width}, {"y2", layout.plot_bottom}, "#000000");
    element(out, "text",
            {{"x", layout.plot_left + dot_plot_width / 2},
             {"y", layout.plot_bottom + 36},
             {"font-size", "12"},
             {"text-anchor", "middle"}},
            "MWIPS");
}

// Group g's row: its name and verdict, its median's band and line, and a dot
// per run.
void write_dot_row(std::ostream& out, const std::vector<StoredReport>& reports,
                   const GroupComparison& comparison, size_t g, const DotLayout& layout)
{
    // The group, its median and its verdict share the index g, and so does the colour.
    const ReportGroup& group = comparison.groups[g];
    const FigureComparison& mwips_comparison = comparison.figures[mwips_figure];
    const MedianInterval& m = mwips_comparison.medians[g];
    const std::string colour = report_colour(g);
    const int top = layout.plot_top + static_cast<int>(g) * dot_row_height;
    const double centre = top + dot_row_height / 2.0;
    std::string verdict = "baseline";
    // The baseline group has no verdict against itself, so its entry in versus is not read.
    if (g != comparison.baseline)
        verdict = std::string(verdict_text(mwips_comparison.versus[g].verdict)) + ", ratio " +
                  ratio_text(mwips_comparison.versus[g].ratio.ratio);
    swatch(out, g, {"x", row_margin}, {"y", centre - 13}, swatch_size, colour);
    const size_t runs = group.members.size();
    // The machine beside the name where the groups' machines differ.
    const std::string machine = machine_label(reports[group.members.front()]);
    // Each group is represented by its first member, so no group may be empty. All groups count,
    // drawn or not, and the answer is the same in every row: if any two machines differ, each row
    // finds one unlike its own.
    bool machines_differ = false;
    for (const ReportGroup& other : comparison.groups)
        machines_differ =
            machines_differ || machine_label(reports[other.members.front()]) != machine;
    const std::string name = machines_differ ? group.name + " | " + machine : group.name;
    // The name is shortened before it is escaped, so that the cut can't fall inside an entity such
    // as &amp;. The run count stands outside the 40 columns and is never cut; it includes runs
    // without a finite value, which get no dot.
    element(out, "text",
            {{"x", row_margin + swatch_size + 6},
             {"y", centre - 7},
             {"font-size", "12"},
             {"dominant-baseline", "middle"}},
            "#" + std::to_string(g + 1) + " " + escaped(shortened_in_middle(name, dot_label_most)) +
                " (" + std::to_string(runs) + (runs == 1 ? " run" : " runs") + ")");
    element(out, "text",
            {{"x", row_margin + swatch_size + 6},
             {"y", centre + 9},
             {"font-size", "11"},
             {"fill", "#404040"},
             {"dominant-baseline", "middle"}},
            "median " + value_label(m.median) + ", " + verdict);
    // SVG paints in document order: the shading comes before the band, line and dots to lie
    // beneath them, and is nearly transparent so that the grid already drawn shows through.
    if (g % 2 == 1)
        element(out, "rect",
                {{"x", layout.plot_left},
                 {"y", top},
                 {"width", dot_plot_width},
                 {"height", dot_row_height},
                 {"fill", "#000000"},
                 {"fill-opacity", "0.04"}});
    // An interval with an infinite or NaN end gets no band. One whose ends coincide is still
    // drawn, one pixel wide.
    if (std::isfinite(m.low) && std::isfinite(m.high)) {
        const double left = layout.x_of(m.low);
        element(out, "rect",
                {{"x", left},
                 {"y", centre - 10},
                 {"width", std::max(layout.x_of(m.high) - left, 1.0)},
                 {"height", "20"},
                 {"fill", colour},
                 {"fill-opacity", "0.25"}},
                title(std::string("95 % ") +
                      (m.reached ? "interval of the median" : "range of the runs") + ": " +
                      value_label(m.low) + " - " + value_label(m.high)));
    }
    if (std::isfinite(m.median))
        element(out, "line",
                {{"x1", layout.x_of(m.median)},
                 {"y1", centre - 13},
                 {"x2", layout.x_of(m.median)},
                 {"y2", centre + 13},
                 {"stroke", colour},
                 {"stroke-width", "3"}});
    // The runs, spread over the row's height in a cycle of five so that
    // equal values stay apart.
    size_t run = 0;
    for (size_t i : group.members) {
        const double value = reports[i].figures[mwips_figure];
        if (!std::isfinite(value)) continue;
        // Offsets run -7, -3.5, 0, 3.5, 7 and start again with the sixth dot. The counter advances
        // only for runs drawn, so skipped values leave no gap in the cycle.
        const double y = centre + (static_cast<double>(run++ % 5) - 2) * 3.5;
        element(out, "circle",
                {{"cx", layout.x_of(value)},
                 {"cy", y},
                 {"r", dot_radius},
                 {"fill", colour},
                 {"fill-opacity", "0.8"},
                 {"stroke", "#000000"},
                 {"stroke-width", "0.5"}},
                title(escaped(report_source(reports[i])) + ": " + value_label(value) + " MWIPS"));
    }
}

}  // namespace

size_t write_svg_dot_plot(std::ostream& out, const std::vector<StoredReport>& reports,
                          const GroupComparison& comparison)
{
    // The layout comes first, since the page's height, which svg_start needs, follows from the
    // number of rows.
    const DotLayout layout = dot_layout(reports, comparison);
    const size_t groups = comparison.groups.size();
    const int width = layout.plot_left + dot_plot_width + row_margin;
    // The second note_height is added under the same condition as the "Only the first" line below;
    // the two must change together, or that line loses its room.
    const int height = layout.plot_bottom + dot_axis_height + note_height +
                       (layout.drawn < groups ? note_height : 0) + bottom_margin;
    svg_start(out, width, height,
              "MWIPS of every run, with each group's median and its 95 % interval");
    // The axis precedes the rows so that its grid lines lie behind the bands and dots.
    write_dot_axis(out, layout);
    for (size_t g = 0; g < layout.drawn; ++g) write_dot_row(out, reports, comparison, g, layout);
    const int note_y = layout.plot_bottom + dot_axis_height + 14;
    element(out, "text", {{"x", row_margin}, {"y", note_y}, {"font-size", "12"}},
            "Dots: the runs. Line: the median. Band: its 95 % interval (the range of the runs "
            "for fewer than 6).");
    if (layout.drawn < groups)
        element(out, "text", {{"x", row_margin}, {"y", note_y + note_height}, {"font-size", "13"}},
                "Only the first " + std::to_string(layout.drawn) + " of " + std::to_string(groups) +
                    " groups are drawn; the table shows them all.");
    out << "</svg>\n";
    return layout.drawn;
}

}  // namespace whetstone
