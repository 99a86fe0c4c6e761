#include "comparison_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

const int shown_figure_order[summary_figure_count] = {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10};

namespace {

std::string ratio_text(double ratio)
{
    if (std::isnan(ratio)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, ratio < 1000 ? "%.3f" : "%.0f", ratio);
    return text;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

// The shortest decimal text that reads back as the same double, without an
// exponent from 0.0001 up to 1e17 (a precision of at least the integer
// digits keeps "%g" from writing 270 as 2.7e+02).
std::string number_text(double value)
{
    if (std::isnan(value)) return "";
    char text[512];
    const double magnitude = std::fabs(value);
    int integer_digits = 1;
    if (magnitude >= 1 && magnitude < 1e17)
        integer_digits = static_cast<int>(std::log10(magnitude)) + 1;
    for (int digits = std::min(integer_digits, 17); digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string pad_right(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string pad_left(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string csv_field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

double figure_ratio(const StoredReport& report, const StoredReport& baseline, int figure)
{
    const double value = report.figures[figure];
    const double base = baseline.figures[figure];
    if (!std::isfinite(value) || !std::isfinite(base) || base <= 0) return std::nan("");
    const double ratio = value / base;
    return std::isfinite(ratio) ? ratio : std::nan("");
}

std::string report_source(const StoredReport& report)
{
    if (report.run_index > 0 && report.line == 0)
        return report.file + ", run " + std::to_string(report.run_index);
    return report.file + ":" + std::to_string(report.line);
}

void write_comparison_table(std::ostream& out, const std::vector<StoredReport>& reports,
                            size_t baseline)
{
    const std::string number_heading = "#";
    size_t number_width = std::to_string(reports.size()).size() + 1;
    size_t date_width = 19, label_width = 7, check_width = 10, notes_width = 5;
    std::vector<std::string> dates, labels, checks, notes;
    for (const StoredReport& report : reports) {
        dates.push_back(display_date(report.date_text));
        labels.push_back(machine_label(report));
        checks.push_back(self_check_text(report));
        notes.push_back(notes_text(report));
        date_width = std::max(date_width, dates.back().size());
        label_width = std::max(label_width, labels.back().size());
        check_width = std::max(check_width, checks.back().size());
        notes_width = std::max(notes_width, notes.back().size());
    }
    const std::string ratio_label = "ratio to #" + std::to_string(baseline + 1);
    size_t figure_width[summary_figure_count];
    for (int k = 0; k < summary_figure_count; ++k) {
        figure_width[k] = 7;
        for (const StoredReport& report : reports) {
            figure_width[k] = std::max(figure_width[k], report.figure_texts[k].size());
            figure_width[k] = std::max(
                figure_width[k], ratio_text(figure_ratio(report, reports[baseline], k)).size());
        }
    }

    // Heading: the report's own two lines over the figures.
    std::string top = pad_left(number_heading, number_width) + " " + pad_right("Date", date_width) +
                      " " + pad_right("Machine", label_width);
    std::string bottom(top.size(), ' ');
    for (int k : shown_figure_order) {
        top += " " + pad_left(summary_heading_words[k][0], figure_width[k]);
        bottom += " " + pad_left(summary_heading_words[k][1], figure_width[k]);
    }
    top += "  " + pad_right("Self-check", check_width) + " " + pad_right("Notes", notes_width) +
           " Source";
    out << top << "\n" << bottom << "\n";

    for (size_t i = 0; i < reports.size(); ++i) {
        const StoredReport& report = reports[i];
        std::string row = pad_left(std::to_string(i + 1), number_width) + " " +
                          pad_right(dates[i], date_width) + " " + pad_right(labels[i], label_width);
        for (int k : shown_figure_order)
            row += " " + pad_left(trimmed(report.figure_texts[k]), figure_width[k]);
        row += "  " + pad_right(checks[i], check_width) + " " + pad_right(notes[i], notes_width) +
               " " + report_source(report);
        out << row << "\n";
        if (reports.size() < 2) continue;
        std::string ratios = std::string(number_width + 1, ' ') +
                             pad_right(ratio_label, date_width + 1 + label_width);
        for (int k : shown_figure_order)
            ratios += " " + pad_left(ratio_text(figure_ratio(report, reports[baseline], k)),
                                     figure_width[k]);
        out << ratios << "\n";
    }
}

void write_comparison_csv(std::ostream& out, const std::vector<StoredReport>& reports,
                          size_t baseline)
{
    out << "report,row,date,machine";
    for (int k : shown_figure_order) out << "," << summary_figure_keys[k];
    out << ",self_check,notes,file,line,run\n";
    for (size_t i = 0; i < reports.size(); ++i) {
        const StoredReport& report = reports[i];
        const std::string common = std::to_string(i + 1);
        const std::string described = "," + csv_field(display_date(report.date_text)) + "," +
                                      csv_field(machine_label(report));
        const std::string source = "," + csv_field(report.file) + "," +
                                   (report.line ? std::to_string(report.line) : "") + "," +
                                   (report.run_index ? std::to_string(report.run_index) : "");
        out << common << ",figures" << described;
        for (int k : shown_figure_order) out << "," << number_text(report.figures[k]);
        out << "," << csv_field(self_check_text(report)) << "," << csv_field(notes_text(report))
            << source << "\n";
        if (reports.size() < 2) continue;
        out << common << ",ratio to " << baseline + 1 << described;
        for (int k : shown_figure_order) {
            const double ratio = figure_ratio(report, reports[baseline], k);
            char text[64] = "";
            if (!std::isnan(ratio)) std::snprintf(text, sizeof text, "%.4f", ratio);
            out << "," << text;
        }
        out << ",," << source << "\n";
    }
}
