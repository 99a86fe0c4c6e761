#include "svg_chart.h"
#include "comparison_table.h"
#include "svg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace whetstone {

namespace {

using namespace svg;  // the writer's elements and the page's geometry

// Grouped bars (up to columns_layout_most reports).
const int margin_left = 70;
const int margin_right = 20;
const int plot_height = 380;
const int axis_label_height = 50;
const int legend_row_height = 20;
const int legend_top_gap = 16;
const int minimum_width = 960;
const int bar_pitch_least = 14;  // room for the MWIPS value written along a bar
const int bar_width_most = 24;
const int bar_label_room = 56;  // pixels beyond a bar's end for its MWIPS value
const size_t legend_label_most = 60;
const size_t report_name_most = 40;

// One row per report.
const int row_label_width = 370;
const int row_mwips_width = 64;
const int cell_width = 90;
const int cell_padding = 6;
const int rows_top = 100;
const int row_height = 18;
const size_t row_label_most = 56;
const int tick_label_spacing_least = 24;
const double tick_character_width = 5.5;  // at font size 9, digits and '.' at most

// A heading of two words, the second on the line below.
void two_line_heading(std::ostream& out, const std::string& centre_x, int y, int figure)
{
    // The figure argument is an index into summary_heading_words, not a position on the page;
    // callers map positions through shown_figure_order first. The tspan repeats x because the
    // second word would otherwise go on from where the first ended; dy moves it 14 pixels down.
    element(out, "text",
            {{"x", centre_x}, {"y", y}, {"font-size", "12"}, {"text-anchor", "middle"}},
            std::string(summary_heading_words[figure][0]) +
                start_tag("tspan", {{"x", centre_x}, {"dy", "14"}}) +
                summary_heading_words[figure][1] + "</tspan>");
}

bool rows_layout(size_t drawn)
{
    // The limit itself still gets grouped bars: 6 reports are drawn as columns, 7 as rows.
    return drawn > columns_layout_most;
}

int plot_width_for(size_t reports)
{
    // Bars fill 0.8 of a group, so the pitch is divided by 0.8, and 8 pixels are added for space.
    // With eleven figures, 6 reports need 6 * 14 / 0.8 + 8 = 113 pixels a group, 1243 in all; 4
    // reports need 858, less than the 870 that minimum_width leaves, and get 870. The count is
    // taken as at least 1.
    const double group =
        static_cast<double>(std::max<size_t>(reports, 1)) * bar_pitch_least / 0.8 + 8;
    return std::max(minimum_width - margin_left - margin_right,
                    static_cast<int>(std::ceil(group * summary_figure_count)));
}

int rows_width()
{
    // Both margins, the label and MWIPS columns, then one cell per figure: 32 + 430 + 64 + 11 * 84
    // = 1450. It does not depend on the number of reports.
    return 2 * row_margin + row_label_width + row_mwips_width + cell_width * summary_figure_count;
}

// Tick values for a log scale over [low, high]: evenly spaced ratios of a
// round step over a narrow range (0.98, 0.99, 1, 1.01), powers of two over a
// wider one, powers of ten over a wide one; from the one at or below low to
// the one at or above high.
std::vector<double> ticks_for(double low, double high)
{
    std::vector<double> ticks;
    if (high / low <= 2.5) {
        const double rough = (high - low) / 4;
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        double step = 10 * power;
        for (double factor : {1.0, 2.0, 5.0})
            if (factor * power >= rough) {
                step = factor * power;
                break;
            }
        for (double n = std::floor(low / step); n <= std::ceil(high / step); ++n)
            ticks.push_back(n == std::round(1 / step) ? 1.0 : n * step);  // 1 exactly
        return ticks;
    }
    const double base = high / low <= 64 ? 2.0 : 10.0;
    for (int e = static_cast<int>(std::floor(std::log(low) / std::log(base)));
         e <= static_cast<int>(std::ceil(std::log(high) / std::log(base))) && ticks.size() < 40;
         ++e)
        ticks.push_back(std::pow(base, e));
    return ticks;
}

std::string tick_text(double tick)
{
    char text[32];
    std::snprintf(text, sizeof text, tick >= 1000 ? "%.0f" : "%.4g", tick);
    return text;
}

// The log scale of the ratios drawn: it covers every finite ratio and 1,
// leaves `room` (a fraction of its length) at each end, and ends on ticks.
// A tick of 0 (a linear step below the lowest ratio) is never drawn.
struct Scale {
    // Both must be positive and low less than high, since position takes their logarithms and
    // divides by the difference.
    double low, high;
    std::vector<double> ticks;

    double position(double ratio) const  // 0 at low, 1 at high
    {
        ratio = std::clamp(ratio, low, high);  // beyond the ends: drawn to them
        return (std::log(ratio) - std::log(low)) / (std::log(high) - std::log(low));
    }
};

Scale scale_for(const std::vector<StoredReport>& reports, size_t drawn, size_t baseline,
                double room)
{
    double low = 1, high = 1;
    for (size_t i = 0; i < drawn; ++i) {
        for (int k = 0; k < summary_figure_count; ++k) {
            const double ratio = figure_ratio(reports[i], reports[baseline], k);
            if (ratio > 0 && ratio < INFINITY) {
                low = std::min(low, ratio);
                high = std::max(high, ratio);
            }
        }
    }
    // Chosen from the data, so that a change of a few per cent shows: at
    // least 0.98 to 1.02 wide, a tenth more at each end, and `room` beyond.
    const double widen = std::max(0.0, std::log(1.04) - (std::log(high) - std::log(low))) / 2;
    const double span = std::log(high) - std::log(low) + 2 * widen;
    const double pad = widen + span * (0.1 + room / (1 - 2 * room));
    low = std::max(low / std::exp(pad), 1e-12);
    high = std::min(high * std::exp(pad), 1e12);
    Scale scale{low, high, ticks_for(low, high)};
    scale.ticks.erase(std::remove_if(scale.ticks.begin(), scale.ticks.end(),
                                     [](double tick) { return !(tick > 0); }),
                      scale.ticks.end());
    scale.low = std::min(low, scale.ticks.front());
    scale.high = std::max(high, scale.ticks.back());
    return scale;
}

// What names a report: its label, else where it was read from ("a.json,
// run 2", "Whets.txt:40"), its start kept short.
std::string report_name(const StoredReport& report)
{
    return report.label.empty() ? shortened_at_start(report_source(report), report_name_most)
                                : report.label;
}

// Whether the reports drawn come from more than one machine: each then names its own.
bool machines_differ(const std::vector<StoredReport>& reports, size_t drawn)
{
    for (size_t i = 1; i < drawn; ++i)
        if (machine_label(reports[i]) != machine_label(reports[0])) return true;
    return false;
}

// A bar's tooltip: the report, the figure, its value and its ratio.
std::string bar_title(const StoredReport& report, size_t index, int k, double ratio)
{
    // Only the figure's text is escaped; the rest is built here. A ratio of 1.25 is shown as 125.0
    // %.
    return title("#" + std::to_string(index + 1) + " " + summary_heading_words[k][0] + " " +
                 summary_heading_words[k][1] + " " + escaped(shown_figure_text(report, k)) + " (" +
                 number(ratio * 100) + " %)");
}

const char* rule_colour(double tick)
{
    // The exact comparison works because ticks are powers with whole exponents, and any base to
    // the power 0 is exactly 1. That tick gets the black line from which the bars start.
    return tick == 1 ? "#000000" : "#d0d0d0";
}

// The grouped bars' grid, with the axis and its label.
void write_columns_grid(std::ostream& out, int plot_width, const Scale& scale, size_t baseline)
{
    const int plot_top = title_height;
    const int plot_bottom = title_height + plot_height;
    for (double tick : scale.ticks) {
        // SVG's y grows downward, so positions are subtracted from the bottom edge: halfway up the
        // scale is 430 - 0.5 * 380 = 240. The rounded text is shared by the line and its label so
        // that they agree.
        const std::string y = number(plot_bottom - scale.position(tick) * plot_height);
        rule(out, {"x1", margin_left}, {"y1", y}, {"x2", margin_left + plot_width}, {"y2", y},
             rule_colour(tick));
        element(out, "text",
                {{"x", margin_left - 6},
                 {"y", y},
                 {"font-size", "12"},
                 {"text-anchor", "end"},
                 {"dominant-baseline", "middle"}},
                tick_text(tick));
    }
    const int middle = (plot_top + plot_bottom) / 2;
    // Rotated about its own anchor point, so the label turns in place; a rotation without a centre
    // would swing it around the page's origin.
    element(out, "text",
            {{"x", "16"},
             {"y", middle},
             {"font-size", "12"},
             {"text-anchor", "middle"},
             {"transform", "rotate(-90 16 " + std::to_string(middle) + ")"}},
            "ratio to #" + std::to_string(baseline + 1));
}

// One report's bar in one figure's group, from ratio 1 to its own; MWIPS's
// value written along the bar beyond its end, in the room the scale leaves
// there.
void write_column_bar(std::ostream& out, const std::vector<StoredReport>& reports, size_t i,
                      size_t baseline, int k, double x, double bar_width, const Scale& scale)
{
    const int plot_bottom = title_height + plot_height;
    auto y_of = [&](double ratio) { return plot_bottom - scale.position(ratio) * plot_height; };
    const double one = y_of(1.0);
    const double centre = x + bar_width / 2;
    const double ratio = figure_ratio(reports[i], reports[baseline], k);
    // Written as a negated test so that NaN is caught along with zero and negative values. The
    // mark stands just above the line of ratio 1, where the bar would have begun.
    if (!(ratio > 0)) {
        element(out, "text",
                {{"x", centre}, {"y", one - 4}, {"font-size", "9"}, {"text-anchor", "middle"}},
                "n/a");
        return;
    }
    // An infinite ratio passes the test above; position clamps it, so its bar runs to the top of
    // the scale.
    const double end = y_of(ratio);
    // A bar of ratio 1 still shows as a thin mark on the axis.
    const double top = std::min(one, end) - (std::fabs(end - one) < 2 ? 1 : 0);
    const double height = std::max(std::fabs(end - one), 2.0);
    // A tenth of the width is left free as the gap to the next bar.
    element(out, "rect",
            {{"x", x},
             {"y", top},
             {"width", bar_width * 0.9},
             {"height", height},
             {"fill", report_colour(i)}},
            bar_title(reports[i], i, k, ratio));
    if (k != mwips_figure) return;
    const bool up = ratio >= 1;
    // The text is turned to read upward, so the anchor decides which way it runs from this point:
    // "start" sends it up from the top of a rising bar, "end" puts it below the foot of a falling
    // one. The 4 pixels keep it off the bar.
    const double text_y = up ? top - 4 : top + height + 4;
    element(out, "text",
            {{"x", centre},
             {"y", text_y},
             {"font-size", "11"},
             {"text-anchor", up ? "start" : "end"},
             {"dominant-baseline", "middle"},
             {"transform", "rotate(-90 " + number(centre) + " " + number(text_y) + ")"}},
            escaped(shown_figure_text(reports[i], k)));
}

void write_columns(std::ostream& out, const std::vector<StoredReport>& reports, size_t baseline)
{
    const size_t count = reports.size();
    const int plot_width = plot_width_for(count);
    const int plot_bottom = title_height + plot_height;
    const Scale scale = scale_for(reports, count, baseline, double(bar_label_room) / plot_height);
    write_columns_grid(out, plot_width, scale, baseline);

    // The groups of bars, one group per figure, one bar per report.
    const double group_width = static_cast<double>(plot_width) / summary_figure_count;
    const double bar_width = std::min<double>(
        bar_width_most, group_width * 0.8 / static_cast<double>(std::max<size_t>(count, 1)));
    for (int g = 0; g < summary_figure_count; ++g) {
        const int k = shown_figure_order[g];
        const double group_left = margin_left + g * group_width;
        const double bars_left =
            group_left + (group_width - bar_width * static_cast<double>(count)) / 2;
        two_line_heading(out, number(group_left + group_width / 2), plot_bottom + 16, k);
        for (size_t i = 0; i < count; ++i)
            write_column_bar(out, reports, i, baseline, k,
                             bars_left + static_cast<double>(i) * bar_width, bar_width, scale);
    }

    // The legend: one line per report, named by its label or its file, with
    // its machine where the reports' machines differ.
    const bool several_machines = machines_differ(reports, count);
    int y = plot_bottom + axis_label_height + legend_top_gap;
    for (size_t i = 0; i < count; ++i, y += legend_row_height) {
        const StoredReport& report = reports[i];
        std::string text = "#" + std::to_string(i + 1) + " " + report_name(report) + " | " +
                           display_date(report.date_text);
        if (several_machines)
            text += " | " + shortened_in_middle(machine_label(report), legend_label_most);
        text += " | MWIPS " + shown_figure_text(report, mwips_figure);
        const std::string notes = notes_text(report);
        if (!notes.empty()) text += " | " + notes;
        if (i == baseline) text += " | baseline";
        swatch(out, i, {"x", margin_left}, {"y", y - 11}, 14, report_colour(i));
        element(out, "text", {{"x", margin_left + 22}, {"y", y}, {"font-size", "13"}},
                escaped(text));
    }
}

// The rows layout's geometry.
struct RowsLayout {
    Scale scale;
    size_t drawn;
    bool several_machines;
    int label_left = row_margin + swatch_size + 6;
    int mwips_right = row_margin + row_label_width + row_mwips_width - 6;
    int cells_left = row_margin + row_label_width + row_mwips_width;
    int inner_width = cell_width - 2 * cell_padding;

    double x_of(int cell, double ratio) const
    {
        // cell is the place on the page, not the figure's index. On a scale from 0.5 to 2, ratio 1
        // in cell 0 lies at 510 + 6 + 0.5 * 72 = 552.
        return cells_left + cell * cell_width + cell_padding + scale.position(ratio) * inner_width;
    }
    int rows_bottom() const { return rows_top + static_cast<int>(drawn) * row_height; }
};

// Row backgrounds first, every other row shaded; the headings, and each
// cell's grid with the tick values far enough apart to be read; 1 always
// among them.
void write_rows_grid(std::ostream& out, const RowsLayout& layout)
{
    // Starts at 1, so the second, fourth and later even rows are shaded; the grid lines and the
    // rows' contents are painted over the shading.
    for (size_t i = 1; i < layout.drawn; i += 2)
        element(out, "rect",
                {{"x", "0"},
                 {"y", rows_top + static_cast<int>(i) * row_height},
                 {"width", rows_width()},
                 {"height", row_height},
                 {"fill", "#f2f2f2"}});
    element(out, "text", {{"x", layout.label_left}, {"y", "72"}, {"font-size", "12"}}, "Report");
    element(out, "text",
            {{"x", layout.mwips_right}, {"y", "72"}, {"font-size", "12"}, {"text-anchor", "end"}},
            "MWIPS");
    for (int g = 0; g < summary_figure_count; ++g) {
        // The second word falls 14 pixels below 58, at 72, on the same line as the "Report" and
        // "MWIPS" headings.
        two_line_heading(out, number(layout.cells_left + g * cell_width + cell_width / 2.0), 58,
                         shown_figure_order[g]);
        // A tick's value is written when it stays inside its cell, clear of
        // the last one written and of 1's.
        const double cell_left = layout.cells_left + g * cell_width, one = layout.x_of(g, 1.0);
        // Far to the left, so the first tick is never refused for being close to an earlier label.
        double last_label = -1e9;
        for (double tick : layout.scale.ticks) {
            const double x = layout.x_of(g, tick);
            rule(out, {"x1", x}, {"y1", rows_top - 4}, {"x2", x}, {"y2", layout.rows_bottom()},
                 rule_colour(tick));
            // An estimate from the character count, as no font metrics are at hand: "0.5" counts
            // as 16.5 pixels wide, so 8.25 on either side of the tick.
            const double half_text =
                static_cast<double>(tick_text(tick).size()) * tick_character_width / 2;
            const bool inside =
                x - half_text >= cell_left + 1 && x + half_text <= cell_left + cell_width - 1;
            // Ticks come in rising order, so a label just before 1 would otherwise take the place
            // of 1's; refusing it here keeps that place free.
            const bool clear_of_one = tick == 1 || std::fabs(x - one) >= tick_label_spacing_least;
            // On a scale from 0.5 to 2 the ticks lie 6, 42 and 78 pixels into the cell: 0.5 would
            // stick out on the left and is not written, 1 and 2 are. The grid line has been drawn
            // either way.
            if (!inside || x - last_label < tick_label_spacing_least || !clear_of_one) continue;
            last_label = x;
            element(out, "text",
                    {{"x", x}, {"y", rows_top - 8}, {"font-size", "9"}, {"text-anchor", "middle"}},
                    tick_text(tick));
        }
    }
}

void write_report_row(std::ostream& out, const std::vector<StoredReport>& reports, size_t i,
                      size_t baseline, const RowsLayout& layout)
{
    const StoredReport& report = reports[i];
    const int top = rows_top + static_cast<int>(i) * row_height;
    const int text_y = top + row_height - 5;
    std::string label = "#" + std::to_string(i + 1) + " " + report_name(report);
    if (layout.several_machines) label += " | " + machine_label(report);
    label = shortened_in_middle(label, row_label_most);
    std::string about = display_date(report.date_text);
    if (!notes_text(report).empty()) about += ", " + notes_text(report);
    if (i == baseline) about += ", baseline";
    swatch(out, i, {"x", row_margin}, {"y", top + (row_height - swatch_size) / 2}, swatch_size,
           report_colour(i));
    element(out, "text",
            {{"x", layout.label_left},
             {"y", text_y},
             {"font-size", "11"},
             {i == baseline ? "font-weight" : nullptr, "bold"}},
            escaped(label) + (about.empty() ? "" : title(escaped(about))));
    element(out, "text",
            {{"x", layout.mwips_right}, {"y", text_y}, {"font-size", "11"}, {"text-anchor", "end"}},
            escaped(shown_figure_text(report, mwips_figure)));
    for (int g = 0; g < summary_figure_count; ++g) {
        const int k = shown_figure_order[g];
        const double ratio = figure_ratio(report, reports[baseline], k);
        if (!(ratio > 0)) {
            element(out, "text",
                    {{"x", layout.cells_left + g * cell_width + cell_width / 2.0},
                     {"y", text_y},
                     {"font-size", "9"},
                     {"fill", "#606060"},
                     {"text-anchor", "middle"}},
                    "n/a");
            continue;
        }
        const double one = layout.x_of(g, 1.0), end = layout.x_of(g, ratio);
        const double width = std::max(std::fabs(end - one), 2.0);
        const double left = std::min(one, end) - (std::fabs(end - one) < 2 ? 1 : 0);
        element(out, "rect",
                {{"x", left},
                 {"y", top + 3},
                 {"width", width},
                 {"height", row_height - 6},
                 {"fill", report_colour(i)}},
                bar_title(report, i, k, ratio));
    }
}

void write_rows(std::ostream& out, const std::vector<StoredReport>& reports, size_t drawn,
                size_t baseline)
{
    const RowsLayout layout{scale_for(reports, drawn, baseline, 0), drawn,
                            machines_differ(reports, drawn)};
    write_rows_grid(out, layout);
    for (size_t i = 0; i < drawn; ++i) write_report_row(out, reports, i, baseline, layout);
}

}  // namespace

std::string report_colour(size_t index)
{
    // The eight of Okabe and Ito first: they stay apart for the common
    // colour-vision deficiencies. Past eight, every mark is named in text.
    static const char* const safe[] = {"#0072b2", "#e69f00", "#009e73", "#cc79a7",
                                       "#56b4e9", "#d55e00", "#f0e442", "#000000"};
    if (index < 8) return safe[index];
    // HSL: hue a golden angle on from the last. Hues come back close after
    // 8, 13, 21 and 34 steps; the lightness (a cycle of three, shifted every
    // 21) and the saturation (changed every 8) set those neighbours apart.
    const double hue = std::fmod(210.0 + 137.50776405 * static_cast<double>(index), 360.0);
    const double lightness[] = {0.45, 0.62, 0.32};
    const double saturation[] = {0.65, 0.9};
    const double l = lightness[(index % 3 + index / 21) % 3];
    const double s = saturation[index / 8 % 2];
    const double chroma = (1 - std::fabs(2 * l - 1)) * s;
    const double h = hue / 60;
    const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (h < 1) {
        r = chroma;
        g = x;
    } else if (h < 2) {
        r = x;
        g = chroma;
    } else if (h < 3) {
        g = chroma;
        b = x;
    } else if (h < 4) {
        g = x;
        b = chroma;
    } else if (h < 5) {
        r = x;
        b = chroma;
    } else {
        r = chroma;
        b = x;
    }
    const double m = l - chroma / 2;
    auto byte = [m](double c) { return static_cast<int>(std::lround((c + m) * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(r), byte(g), byte(b));
    return text;
}

SvgSize svg_chart_size(size_t reports)
{
    // This sum must follow the same constants as the writers, as nothing measures what was drawn.
    // 7 reports give rows, 1450 by 236; 6 give columns, 1333 by 626; 250 are cut to 200 rows, with
    // note_height added for the note.
    const size_t drawn = std::min(reports, chart_report_limit);
    const int note = reports > drawn ? note_height : 0;
    if (rows_layout(drawn))
        return SvgSize{rows_width(),
                       rows_top + static_cast<int>(drawn) * row_height + note + bottom_margin};
    return SvgSize{margin_left + plot_width_for(drawn) + margin_right,
                   title_height + plot_height + axis_label_height + legend_top_gap +
                       static_cast<int>(drawn) * legend_row_height + note + bottom_margin};
}

size_t write_svg_chart(std::ostream& out, const std::vector<StoredReport>& reports, size_t baseline)
{
    const size_t drawn = std::min(reports.size(), chart_report_limit);
    const SvgSize size = svg_chart_size(reports.size());
    svg_start(out, size.width, size.height,
              "Whetstone summary figures as ratios to report #" + std::to_string(baseline + 1) +
                  " (log scale)");
    if (rows_layout(drawn)) {
        write_rows(out, reports, drawn, baseline);
    } else {
        write_columns(out, reports, baseline);
    }
    if (drawn < reports.size()) {
        element(out, "text",
                {{"x", row_margin}, {"y", size.height - bottom_margin - 7}, {"font-size", "13"}},
                "Only the first " + std::to_string(drawn) + " of " +
                    std::to_string(reports.size()) +
                    " reports are drawn; the table and --csv show them all.");
    }
    out << "</svg>\n";
    return drawn;
}
}  // namespace whetstone
