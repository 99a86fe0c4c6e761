#include "svg_chart.h"
#include "comparison_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace whetstone {

namespace {

// Both layouts.
const int title_height = 50;
const int note_height = 24;
const int bottom_margin = 10;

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

// One row per report.
const int row_margin = 16;
const int swatch_size = 12;
const int row_label_width = 430;
const int row_mwips_width = 64;
const int cell_width = 84;
const int cell_padding = 6;
const int rows_top = 100;
const int row_height = 18;
const size_t row_label_most = 62;
const int tick_label_spacing_least = 24;
const double tick_character_width = 5.5;  // at font size 9, digits and '.' at most

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : printable(text, 200)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

bool rows_layout(size_t drawn)
{
    return drawn > columns_layout_most;
}

int plot_width_for(size_t reports)
{
    const double group =
        static_cast<double>(std::max<size_t>(reports, 1)) * bar_pitch_least / 0.8 + 8;
    return std::max(minimum_width - margin_left - margin_right,
                    static_cast<int>(std::ceil(group * summary_figure_count)));
}

int rows_width()
{
    return 2 * row_margin + row_label_width + row_mwips_width + cell_width * summary_figure_count;
}

// Tick values for a log scale over [low, high]: powers of two over a narrow
// range, powers of ten over a wide one; from the one at or below low to the
// one at or above high.
std::vector<double> ticks_for(double low, double high)
{
    const double base = high / low <= 64 ? 2.0 : 10.0;
    std::vector<double> ticks;
    for (int e = static_cast<int>(std::floor(std::log(low) / std::log(base)));
         e <= static_cast<int>(std::ceil(std::log(high) / std::log(base))) && ticks.size() < 40;
         ++e)
        ticks.push_back(std::pow(base, e));
    return ticks;
}

std::string tick_text(double tick)
{
    char text[32];
    std::snprintf(text, sizeof text, tick >= 1 ? "%.0f" : "%g", tick);
    return text;
}

// The log scale of the ratios drawn: it covers every finite ratio and 1,
// leaves `room` (a fraction of its length) at each end, and ends on ticks.
struct Scale {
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
    const double span = std::max(std::log(high) - std::log(low), std::log(2.0));
    const double pad = std::log(1.25) + span * room / (1 - 2 * room);
    low = std::max(low / std::exp(pad), 1e-12);
    high = std::min(high * std::exp(pad), 1e12);
    Scale scale{low, high, ticks_for(low, high)};
    scale.low = std::min(low, scale.ticks.front());
    scale.high = std::max(high, scale.ticks.back());
    return scale;
}

std::string svg_start(const SvgSize& size, size_t baseline)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
           std::to_string(size.width) + "\" height=\"" + std::to_string(size.height) +
           "\" viewBox=\"0 0 " + std::to_string(size.width) + " " + std::to_string(size.height) +
           "\" font-family=\"sans-serif\">\n<rect x=\"0\" y=\"0\" width=\"" +
           std::to_string(size.width) + "\" height=\"" + std::to_string(size.height) +
           "\" fill=\"#ffffff\"/>\n<text x=\"" + std::to_string(size.width / 2) +
           "\" y=\"30\" font-size=\"18\" text-anchor=\"middle\">"
           "Whetstone summary figures as ratios to report #" +
           std::to_string(baseline + 1) + " (log scale)</text>\n";
}

// A bar's tooltip: the report, the figure, its value and its ratio.
std::string bar_title(const StoredReport& report, size_t index, int k, double ratio)
{
    return "<title>#" + std::to_string(index + 1) + " " + summary_heading_words[k][0] + " " +
           summary_heading_words[k][1] + " " + escaped(shown_figure_text(report, k)) + " (" +
           number(ratio * 100) + " %)</title>";
}

void write_columns(std::ostream& out, const std::vector<StoredReport>& reports, size_t baseline)
{
    const size_t count = reports.size();
    const int plot_width = plot_width_for(count);
    const int plot_top = title_height;
    const int plot_bottom = title_height + plot_height;
    const Scale scale = scale_for(reports, count, baseline, double(bar_label_room) / plot_height);
    auto y_of = [&](double ratio) { return plot_bottom - scale.position(ratio) * plot_height; };

    // Grid and the axis.
    for (double tick : scale.ticks) {
        const std::string y = number(y_of(tick));
        out << "<line x1=\"" << margin_left << "\" y1=\"" << y << "\" x2=\""
            << margin_left + plot_width << "\" y2=\"" << y << "\" stroke=\""
            << (tick == 1 ? "#000000" : "#d0d0d0") << "\" stroke-width=\"1\"/>\n"
            << "<text x=\"" << margin_left - 6 << "\" y=\"" << y
            << "\" font-size=\"12\" text-anchor=\"end\" dominant-baseline=\"middle\">"
            << tick_text(tick) << "</text>\n";
    }
    out << "<text x=\"16\" y=\"" << (plot_top + plot_bottom) / 2 << "\" font-size=\"12\" "
        << "text-anchor=\"middle\" transform=\"rotate(-90 16 " << (plot_top + plot_bottom) / 2
        << ")\">ratio to #" << baseline + 1 << "</text>\n";

    // The groups of bars, one group per figure, one bar per report.
    const double group_width = static_cast<double>(plot_width) / summary_figure_count;
    const double bar_width = std::min<double>(
        bar_width_most, group_width * 0.8 / static_cast<double>(std::max<size_t>(count, 1)));
    const double one = y_of(1.0);
    for (int g = 0; g < summary_figure_count; ++g) {
        const int k = shown_figure_order[g];
        const double group_left = margin_left + g * group_width;
        const double bars_left =
            group_left + (group_width - bar_width * static_cast<double>(count)) / 2;
        const std::string centre_x = number(group_left + group_width / 2);
        out << "<text x=\"" << centre_x << "\" y=\"" << plot_bottom + 16
            << "\" font-size=\"12\" text-anchor=\"middle\">" << summary_heading_words[k][0]
            << "<tspan x=\"" << centre_x << "\" dy=\"14\">" << summary_heading_words[k][1]
            << "</tspan></text>\n";
        for (size_t i = 0; i < count; ++i) {
            const double x = bars_left + static_cast<double>(i) * bar_width;
            const double centre = x + bar_width / 2;
            const double ratio = figure_ratio(reports[i], reports[baseline], k);
            if (!(ratio > 0)) {
                out << "<text x=\"" << number(centre) << "\" y=\"" << number(one - 4)
                    << "\" font-size=\"9\" text-anchor=\"middle\">n/a</text>\n";
                continue;
            }
            const double end = y_of(ratio);
            // A bar of ratio 1 still shows as a thin mark on the axis.
            const double top = std::min(one, end) - (std::fabs(end - one) < 2 ? 1 : 0);
            const double height = std::max(std::fabs(end - one), 2.0);
            out << "<rect x=\"" << number(x) << "\" y=\"" << number(top) << "\" width=\""
                << number(bar_width * 0.9) << "\" height=\"" << number(height) << "\" fill=\""
                << report_colour(i) << "\">" << bar_title(reports[i], i, k, ratio) << "</rect>\n";
            if (k != mwips_figure) continue;
            // The MWIPS value, written along the bar beyond its end, in the
            // room the scale leaves there.
            const bool up = ratio >= 1;
            const double text_y = up ? top - 4 : top + height + 4;
            out << "<text x=\"" << number(centre) << "\" y=\"" << number(text_y)
                << "\" font-size=\"11\" text-anchor=\"" << (up ? "start" : "end")
                << "\" dominant-baseline=\"middle\" transform=\"rotate(-90 " << number(centre)
                << " " << number(text_y) << ")\">" << escaped(shown_figure_text(reports[i], k))
                << "</text>\n";
        }
    }

    // The legend: one line per report.
    int y = plot_bottom + axis_label_height + legend_top_gap;
    for (size_t i = 0; i < count; ++i, y += legend_row_height) {
        const StoredReport& report = reports[i];
        std::string text = "#" + std::to_string(i + 1) + " | " + display_date(report.date_text) +
                           " | " + shortened_in_middle(machine_label(report), legend_label_most) +
                           " | MWIPS " + shown_figure_text(report, mwips_figure);
        const std::string notes = notes_text(report);
        if (!notes.empty()) text += " | " + notes;
        if (i == baseline) text += " | baseline";
        out << "<rect id=\"swatch-" << i + 1 << "\" x=\"" << margin_left << "\" y=\"" << y - 11
            << "\" width=\"14\" height=\"14\" fill=\"" << report_colour(i) << "\"/>\n"
            << "<text x=\"" << margin_left + 22 << "\" y=\"" << y << "\" font-size=\"13\">"
            << escaped(text) << "</text>\n";
    }
}

void write_rows(std::ostream& out, const std::vector<StoredReport>& reports, size_t drawn,
                size_t baseline)
{
    const Scale scale = scale_for(reports, drawn, baseline, 0);
    const int label_left = row_margin + swatch_size + 6;
    const int mwips_right = row_margin + row_label_width + row_mwips_width - 6;
    const int cells_left = row_margin + row_label_width + row_mwips_width;
    const int inner_width = cell_width - 2 * cell_padding;
    const int rows_bottom = rows_top + static_cast<int>(drawn) * row_height;
    auto x_of = [&](int cell, double ratio) {
        return cells_left + cell * cell_width + cell_padding + scale.position(ratio) * inner_width;
    };

    // Row backgrounds first, every other row shaded.
    for (size_t i = 1; i < drawn; i += 2)
        out << "<rect x=\"0\" y=\"" << rows_top + static_cast<int>(i) * row_height << "\" width=\""
            << rows_width() << "\" height=\"" << row_height << "\" fill=\"#f2f2f2\"/>\n";

    // Headings, and each cell's grid with the tick values far enough apart
    // to be read; 1 always among them.
    out << "<text x=\"" << label_left << "\" y=\"72\" font-size=\"12\">Report</text>\n"
        << "<text x=\"" << mwips_right << "\" y=\"72\" font-size=\"12\" text-anchor=\"end\">"
        << "MWIPS</text>\n";
    for (int g = 0; g < summary_figure_count; ++g) {
        const int k = shown_figure_order[g];
        const std::string centre_x = number(cells_left + g * cell_width + cell_width / 2.0);
        out << "<text x=\"" << centre_x << "\" y=\"58\" font-size=\"12\" text-anchor=\"middle\">"
            << summary_heading_words[k][0] << "<tspan x=\"" << centre_x << "\" dy=\"14\">"
            << summary_heading_words[k][1] << "</tspan></text>\n";
        // A tick's value is written when it stays inside its cell, clear of
        // the last one written and of 1's.
        const double cell_left = cells_left + g * cell_width, one = x_of(g, 1.0);
        double last_label = -1e9;
        for (double tick : scale.ticks) {
            const double x = x_of(g, tick);
            out << "<line x1=\"" << number(x) << "\" y1=\"" << rows_top - 4 << "\" x2=\""
                << number(x) << "\" y2=\"" << rows_bottom << "\" stroke=\""
                << (tick == 1 ? "#000000" : "#d0d0d0") << "\" stroke-width=\"1\"/>\n";
            const double half_text =
                static_cast<double>(tick_text(tick).size()) * tick_character_width / 2;
            const bool inside =
                x - half_text >= cell_left + 1 && x + half_text <= cell_left + cell_width - 1;
            const bool clear_of_one = tick == 1 || std::fabs(x - one) >= tick_label_spacing_least;
            if (!inside || x - last_label < tick_label_spacing_least || !clear_of_one) continue;
            last_label = x;
            out << "<text x=\"" << number(x) << "\" y=\"" << rows_top - 8
                << "\" font-size=\"9\" text-anchor=\"middle\">" << tick_text(tick) << "</text>\n";
        }
    }

    for (size_t i = 0; i < drawn; ++i) {
        const StoredReport& report = reports[i];
        const int top = rows_top + static_cast<int>(i) * row_height;
        const int text_y = top + row_height - 5;
        const std::string start =
            "#" + std::to_string(i + 1) + " " + display_date(report.date_text) + " ";
        const std::string label =
            start + shortened_in_middle(machine_label(report), row_label_most > start.size() + 16
                                                                   ? row_label_most - start.size()
                                                                   : 16);
        std::string about = notes_text(report);
        if (i == baseline) about = about.empty() ? "baseline" : about + ", baseline";
        out << "<rect id=\"swatch-" << i + 1 << "\" x=\"" << row_margin << "\" y=\""
            << top + (row_height - swatch_size) / 2 << "\" width=\"" << swatch_size
            << "\" height=\"" << swatch_size << "\" fill=\"" << report_colour(i) << "\"/>\n"
            << "<text x=\"" << label_left << "\" y=\"" << text_y << "\" font-size=\"11\""
            << (i == baseline ? " font-weight=\"bold\"" : "") << ">" << escaped(label);
        if (!about.empty()) out << "<title>" << escaped(about) << "</title>";
        out << "</text>\n<text x=\"" << mwips_right << "\" y=\"" << text_y
            << "\" font-size=\"11\" text-anchor=\"end\">"
            << escaped(shown_figure_text(report, mwips_figure)) << "</text>\n";
        for (int g = 0; g < summary_figure_count; ++g) {
            const int k = shown_figure_order[g];
            const double ratio = figure_ratio(report, reports[baseline], k);
            if (!(ratio > 0)) {
                out << "<text x=\"" << number(cells_left + g * cell_width + cell_width / 2.0)
                    << "\" y=\"" << text_y << "\" font-size=\"9\" fill=\"#606060\" "
                    << "text-anchor=\"middle\">n/a</text>\n";
                continue;
            }
            const double one = x_of(g, 1.0), end = x_of(g, ratio);
            const double width = std::max(std::fabs(end - one), 2.0);
            const double left = std::min(one, end) - (std::fabs(end - one) < 2 ? 1 : 0);
            out << "<rect x=\"" << number(left) << "\" y=\"" << top + 3 << "\" width=\""
                << number(width) << "\" height=\"" << row_height - 6 << "\" fill=\""
                << report_colour(i) << "\">" << bar_title(report, i, k, ratio) << "</rect>\n";
        }
    }
}

}  // namespace

std::string report_colour(size_t index)
{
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
    out << svg_start(size, baseline);
    if (rows_layout(drawn)) {
        write_rows(out, reports, drawn, baseline);
    } else {
        write_columns(out, reports, baseline);
    }
    if (drawn < reports.size()) {
        out << "<text x=\"" << row_margin << "\" y=\"" << size.height - bottom_margin - 7
            << "\" font-size=\"13\">Only the first " << drawn << " of " << reports.size()
            << " reports are drawn; the table and --csv show them all.</text>\n";
    }
    out << "</svg>\n";
    return drawn;
}

namespace {

// The dot plot.
const int dot_label_width = 330;
const int dot_plot_width = 600;
const int dot_row_height = 44;
const int dot_axis_height = 46;
const double dot_radius = 3.5;
const size_t dot_label_most = 40;

// Round steps (1, 2 or 5 times a power of ten) over [low, high], about six.
std::vector<double> linear_ticks(double low, double high)
{
    const double rough = (high - low) / 6;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    std::vector<double> ticks;
    for (double tick = std::ceil(low / step) * step; tick <= high && ticks.size() < 20;
         tick += step)
        ticks.push_back(tick);
    return ticks;
}

std::string value_label(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.3g", value);
    return text;
}

}  // namespace

size_t write_svg_dot_plot(std::ostream& out, const std::vector<StoredReport>& reports,
                          const GroupComparison& comparison)
{
    const std::vector<ReportGroup>& groups = comparison.groups;
    const size_t drawn = std::min(groups.size(), chart_report_limit);
    const FigureComparison& mwips_comparison = comparison.figures[mwips_figure];
    double low = INFINITY, high = -INFINITY;
    for (size_t g = 0; g < drawn; ++g)
        for (double value : group_sample(reports, groups[g], mwips_figure))
            if (std::isfinite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
    if (!(low <= high)) low = 0, high = 1;
    const double pad = std::max((high - low) * 0.08, std::max(std::fabs(high) * 0.005, 1e-9));
    low -= pad;
    high += pad;
    const int plot_left = row_margin + dot_label_width;
    const int plot_top = title_height + 10;
    const int plot_bottom = plot_top + static_cast<int>(drawn) * dot_row_height;
    const int width = plot_left + dot_plot_width + row_margin;
    const int height = plot_bottom + dot_axis_height + note_height +
                       (drawn < groups.size() ? note_height : 0) + bottom_margin;
    auto x_of = [&](double value) {
        return plot_left + (std::clamp(value, low, high) - low) / (high - low) * dot_plot_width;
    };

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << width
        << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << " " << height
        << "\" font-family=\"sans-serif\">\n<rect x=\"0\" y=\"0\" width=\"" << width
        << "\" height=\"" << height << "\" fill=\"#ffffff\"/>\n<text x=\"" << width / 2
        << "\" y=\"30\" font-size=\"18\" text-anchor=\"middle\">MWIPS of every run, with each "
           "group's median and its 95 % interval</text>\n";

    // The grid and the axis.
    for (double tick : linear_ticks(low, high)) {
        const std::string x = number(x_of(tick));
        out << "<line x1=\"" << x << "\" y1=\"" << plot_top << "\" x2=\"" << x << "\" y2=\""
            << plot_bottom << "\" stroke=\"#d0d0d0\" stroke-width=\"1\"/>\n<text x=\"" << x
            << "\" y=\"" << plot_bottom + 16 << "\" font-size=\"12\" text-anchor=\"middle\">"
            << value_label(tick) << "</text>\n";
    }
    out << "<line x1=\"" << plot_left << "\" y1=\"" << plot_bottom << "\" x2=\""
        << plot_left + dot_plot_width << "\" y2=\"" << plot_bottom
        << "\" stroke=\"#000000\" stroke-width=\"1\"/>\n<text x=\""
        << plot_left + dot_plot_width / 2 << "\" y=\"" << plot_bottom + 36
        << "\" font-size=\"12\" text-anchor=\"middle\">MWIPS</text>\n";

    for (size_t g = 0; g < drawn; ++g) {
        const ReportGroup& group = groups[g];
        const MedianInterval& m = mwips_comparison.medians[g];
        const std::string colour = report_colour(g);
        const int top = plot_top + static_cast<int>(g) * dot_row_height;
        const double centre = top + dot_row_height / 2.0;
        std::string verdict = "baseline";
        if (g != comparison.baseline)
            verdict = std::string(verdict_text(mwips_comparison.versus[g].verdict)) + ", ratio " +
                      ratio_text(mwips_comparison.versus[g].ratio.ratio);
        out << "<rect id=\"swatch-" << g + 1 << "\" x=\"" << row_margin << "\" y=\""
            << number(centre - 13) << "\" width=\"" << swatch_size << "\" height=\"" << swatch_size
            << "\" fill=\"" << colour << "\"/>\n<text x=\"" << row_margin + swatch_size + 6
            << "\" y=\"" << number(centre - 7)
            << "\" font-size=\"12\" dominant-baseline=\"middle\">#" << g + 1 << " "
            << escaped(shortened_in_middle(group.name, dot_label_most)) << " ("
            << group.members.size() << (group.members.size() == 1 ? " run" : " runs")
            << ")</text>\n<text x=\"" << row_margin + swatch_size + 6 << "\" y=\""
            << number(centre + 9) << "\" font-size=\"11\" fill=\"#404040\" "
            << "dominant-baseline=\"middle\">median " << value_label(m.median) << ", " << verdict
            << "</text>\n";
        if (g % 2 == 1)
            out << "<rect x=\"" << plot_left << "\" y=\"" << top << "\" width=\"" << dot_plot_width
                << "\" height=\"" << dot_row_height
                << "\" fill=\"#000000\" fill-opacity=\"0.04\"/>\n";
        if (std::isfinite(m.low) && std::isfinite(m.high)) {
            const double left = x_of(m.low);
            out << "<rect x=\"" << number(left) << "\" y=\"" << number(centre - 10) << "\" width=\""
                << number(std::max(x_of(m.high) - left, 1.0)) << "\" height=\"20\" fill=\""
                << colour << "\" fill-opacity=\"0.25\"><title>95 % "
                << (m.reached ? "interval of the median" : "range of the runs") << ": "
                << value_label(m.low) << " - " << value_label(m.high) << "</title></rect>\n";
        }
        if (std::isfinite(m.median))
            out << "<line x1=\"" << number(x_of(m.median)) << "\" y1=\"" << number(centre - 13)
                << "\" x2=\"" << number(x_of(m.median)) << "\" y2=\"" << number(centre + 13)
                << "\" stroke=\"" << colour << "\" stroke-width=\"3\"/>\n";
        // The runs, spread over the row's height in a cycle of five so that
        // equal values stay apart.
        size_t run = 0;
        for (size_t i : group.members) {
            const double value = reports[i].figures[mwips_figure];
            if (!std::isfinite(value)) continue;
            const double y = centre + (static_cast<double>(run++ % 5) - 2) * 3.5;
            out << "<circle cx=\"" << number(x_of(value)) << "\" cy=\"" << number(y) << "\" r=\""
                << dot_radius << "\" fill=\"" << colour
                << "\" fill-opacity=\"0.8\" stroke=\"#000000\" stroke-width=\"0.5\"><title>"
                << escaped(report_source(reports[i])) << ": " << value_label(value)
                << " MWIPS</title></circle>\n";
        }
    }
    const int note_y = plot_bottom + dot_axis_height + 14;
    out << "<text x=\"" << row_margin << "\" y=\"" << note_y
        << "\" font-size=\"12\">Dots: the runs. Line: the median. Band: its 95 % interval (the "
           "range of the runs for fewer than 6).</text>\n";
    if (drawn < groups.size())
        out << "<text x=\"" << row_margin << "\" y=\"" << note_y + note_height
            << "\" font-size=\"13\">Only the first " << drawn << " of " << groups.size()
            << " groups are drawn; the table shows them all.</text>\n";
    out << "</svg>\n";
    return drawn;
}

}  // namespace whetstone
