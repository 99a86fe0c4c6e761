#include "svg_chart.h"
#include "comparison_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char* const palette[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
                               "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#7f7f7f"};
const int palette_size = sizeof palette / sizeof palette[0];

const int margin_left = 70;
const int margin_right = 20;
const int title_height = 50;
const int plot_height = 380;
const int axis_label_height = 50;
const int legend_row_height = 20;
const int legend_top_gap = 16;
const int minimum_width = 960;
const int bar_width_most = 24;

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

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

int plot_width_for(size_t reports)
{
    const int group = static_cast<int>(std::max<size_t>(reports, 1)) * 6 + 20;
    return std::max(minimum_width - margin_left - margin_right, group * summary_figure_count);
}

// Tick values for a log scale over [low, high]: powers of two over a narrow
// range, powers of ten over a wide one.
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

}  // namespace

SvgSize svg_chart_size(size_t reports)
{
    return SvgSize{margin_left + plot_width_for(reports) + margin_right,
                   title_height + plot_height + axis_label_height + legend_top_gap +
                       static_cast<int>(reports) * legend_row_height + 10};
}

void write_svg_chart(std::ostream& out, const std::vector<StoredReport>& reports, size_t baseline)
{
    const SvgSize size = svg_chart_size(reports.size());
    const int plot_width = plot_width_for(reports.size());
    const int plot_top = title_height;
    const int plot_bottom = title_height + plot_height;

    // The scale covers every finite ratio, and 1.
    double low = 1, high = 1;
    for (const StoredReport& report : reports) {
        for (int k = 0; k < summary_figure_count; ++k) {
            const double ratio = figure_ratio(report, reports[baseline], k);
            if (ratio > 0 && ratio < INFINITY) {
                low = std::min(low, ratio);
                high = std::max(high, ratio);
            }
        }
    }
    low = std::max(low / 1.25, 1e-12);
    high = std::min(high * 1.25, 1e12);
    const std::vector<double> ticks = ticks_for(low, high);
    low = std::min(low, ticks.front());
    high = std::max(high, ticks.back());
    const double span = std::log(high) - std::log(low);
    auto y_of = [&](double ratio) {
        ratio = std::clamp(ratio, low, high);  // beyond the scale's ends: drawn to them
        return plot_bottom - (std::log(ratio) - std::log(low)) / span * plot_height;
    };

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << size.width
        << "\" height=\"" << size.height << "\" viewBox=\"0 0 " << size.width << " " << size.height
        << "\" font-family=\"sans-serif\">\n"
        << "<rect x=\"0\" y=\"0\" width=\"" << size.width << "\" height=\"" << size.height
        << "\" fill=\"#ffffff\"/>\n"
        << "<text x=\"" << size.width / 2 << "\" y=\"30\" font-size=\"18\" text-anchor=\"middle\">"
        << "Whetstone summary figures as ratios to report #" << baseline + 1
        << " (log scale)</text>\n";

    // Grid and the axis.
    for (double tick : ticks) {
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
    const double bar_width =
        std::min<double>(bar_width_most, group_width * 0.8 / std::max<size_t>(reports.size(), 1));
    const double one = y_of(1.0);
    for (int g = 0; g < summary_figure_count; ++g) {
        const int k = shown_figure_order[g];
        const double group_left = margin_left + g * group_width;
        const double bars_left = group_left + (group_width - bar_width * reports.size()) / 2;
        const std::string centre_x = number(group_left + group_width / 2);
        out << "<text x=\"" << centre_x << "\" y=\"" << plot_bottom + 16
            << "\" font-size=\"12\" text-anchor=\"middle\">" << summary_heading_words[k][0]
            << "<tspan x=\"" << centre_x << "\" dy=\"14\">" << summary_heading_words[k][1]
            << "</tspan></text>\n";
        for (size_t i = 0; i < reports.size(); ++i) {
            const double x = bars_left + i * bar_width;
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
                << palette[i % palette_size] << "\"><title>#" << i + 1 << " "
                << summary_heading_words[k][0] << " " << summary_heading_words[k][1] << " "
                << escaped(trimmed(reports[i].figure_texts[k])) << " (" << number(ratio * 100)
                << " %)</title></rect>\n";
            if (k != mwips_figure) continue;
            // The MWIPS value, written along the bar beyond its end.
            const bool up = ratio >= 1;
            const double text_y = up ? top - 4 : top + height + 4;
            out << "<text x=\"" << number(centre) << "\" y=\"" << number(text_y)
                << "\" font-size=\"11\" text-anchor=\"" << (up ? "start" : "end")
                << "\" dominant-baseline=\"middle\" transform=\"rotate(-90 " << number(centre)
                << " " << number(text_y) << ")\">" << escaped(trimmed(reports[i].figure_texts[k]))
                << "</text>\n";
        }
    }

    // The legend: one line per report.
    int y = plot_bottom + axis_label_height + legend_top_gap;
    for (size_t i = 0; i < reports.size(); ++i, y += legend_row_height) {
        const StoredReport& report = reports[i];
        std::string text = "#" + std::to_string(i + 1) + " | " + display_date(report.date_text) +
                           " | " + machine_label(report) + " | MWIPS " +
                           trimmed(report.figure_texts[mwips_figure]);
        const std::string notes = notes_text(report);
        if (!notes.empty()) text += " | " + notes;
        if (i == baseline) text += " | baseline";
        out << "<rect x=\"" << margin_left << "\" y=\"" << y - 11
            << "\" width=\"14\" height=\"14\" fill=\"" << palette[i % palette_size] << "\"/>\n"
            << "<text x=\"" << margin_left + 22 << "\" y=\"" << y << "\" font-size=\"13\">"
            << escaped(text) << "</text>\n";
    }
    out << "</svg>\n";
}
