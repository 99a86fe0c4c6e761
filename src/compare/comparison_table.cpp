#include "comparison_table.h"
#include "output/text.h"
#include "output/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace whetstone {

const int shown_figure_order[summary_figure_count] = {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10};

const std::vector<int> default_table_figures = {2, 0, 1};

namespace {

const size_t widest_plain_figure = 8;  // wider texts are written with an exponent

std::string compact(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1e", value);
    return text;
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

std::string csv_field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

// Widths are a terminal's columns, so that a label in any script lines up.
std::string pad_right(const std::string& text, size_t width)
{
    const size_t columns = display_width(text);
    return columns >= width ? text : text + std::string(width - columns, ' ');
}

std::string pad_left(const std::string& text, size_t width)
{
    const size_t columns = display_width(text);
    return columns >= width ? text : std::string(width - columns, ' ') + text;
}

std::string shortened_at_start(const std::string& text, size_t width)
{
    if (display_width(text) <= width) return text;
    return width > 3 ? "..." + last_columns(text, width - 3) : last_columns(text, width);
}

std::string ratio_text(double ratio)
{
    if (std::isnan(ratio)) return "-";
    if (ratio >= 1e6) return compact(ratio);
    char text[64];
    std::snprintf(text, sizeof text, ratio < 1000 ? "%.3f" : "%.0f", ratio);
    return text;
}

std::string shown_figure_text(const StoredReport& report, int figure)
{
    const double value = report.figures[figure];
    if (std::isnan(value)) return "-";
    const std::string text = trimmed_left(report.figure_texts[figure]);
    if (text.size() > widest_plain_figure && std::isfinite(value)) return compact(value);
    return text;
}

std::string table_figures_from_names(const std::string& list_as_given, std::vector<int>& figures,
                                     bool all_allowed)
{
    figures.clear();
    std::string list = list_as_given;
    for (char& c : list)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (all_allowed && list == "all") {
        figures.assign(shown_figure_order, shown_figure_order + summary_figure_count);
        return "";
    }
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? comma : comma - start);
        int found = -1;
        for (int k = 0; k < summary_figure_count; ++k)
            if (name == summary_figure_keys[k]) found = k;
        if (found < 0) {
            std::string known = all_allowed ? "all" : "";
            for (int k : shown_figure_order)
                known += (known.empty() ? "" : ", ") + std::string(summary_figure_keys[k]);
            const std::string name_as_given = list_as_given.substr(start, name.size());
            return "\"" + printable(name_as_given, 40) + "\" is not a figure (" + known + ")";
        }
        figures.push_back(found);
        if (comma == std::string::npos) return "";
        start = comma + 1;
    }
}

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
                            size_t baseline, const std::vector<int>& figures)
{
    const size_t number_width = std::to_string(reports.size()).size() + 1;
    size_t date_width = 19, label_width = 7, check_width = 5, notes_width = 5, source_width = 6;
    std::vector<std::string> dates, labels, checks, notes, sources;
    for (const StoredReport& report : reports) {
        dates.push_back(display_date(report.date_text));
        labels.push_back(machine_label(report));
        checks.push_back(self_check_text(report));
        notes.push_back(notes_text(report));
        sources.push_back(report_source(report));
        date_width = std::max(date_width, dates.back().size());
        label_width = std::max(label_width, display_width(labels.back()));
        check_width = std::max(check_width, checks.back().size());
        notes_width = std::max(notes_width, notes.back().size());
        source_width = std::max(source_width, sources.back().size());
    }
    // The runs' own labels (--label), in a column of their own when any has one.
    size_t own_label_width = 0;
    for (const StoredReport& report : reports)
        own_label_width = std::max(own_label_width, display_width(report.label));
    if (own_label_width > 0)
        own_label_width = std::min<size_t>(std::max<size_t>(own_label_width, 5), 20);
    const std::string ratio_label = "ratio to #" + std::to_string(baseline + 1);
    std::vector<size_t> figure_width;
    size_t fixed = number_width + 1 + date_width + 1 + 2 + check_width + 1 + 1 +
                   (own_label_width ? own_label_width + 1 : 0);
    for (int k : figures) {
        size_t width = std::max<size_t>(7, std::strlen(summary_heading_words[k][0]));
        for (const StoredReport& report : reports) {
            width = std::max(width, shown_figure_text(report, k).size());
            width = std::max(width, ratio_text(figure_ratio(report, reports[baseline], k)).size());
        }
        figure_width.push_back(width);
        fixed += 1 + width;
    }
    // What is left of the 120 columns goes to the machine, the notes and the
    // source, each shortened down to a floor: the source first (keeping its
    // end: the file's name and line), then the machine (keeping its start and
    // its operating system), then the notes. When the figures alone leave too
    // little room for that (--figures all), the table cannot fit anyway, and
    // the machine keeps up to 40 columns: enough to tell machines apart.
    const size_t room = fixed < table_columns ? table_columns - fixed : 0;
    const size_t least_label = 16, least_notes = 10, least_source = 16;
    const size_t fits =
        least_label + std::min(notes_width, least_notes) + std::min(source_width, least_source);
    const size_t label_floor = room >= fits ? least_label : std::min<size_t>(label_width, 40);
    auto shrink = [&room](size_t& width, size_t floor, size_t others) {
        if (width + others > room) width = std::max(floor, room > others ? room - others : 0);
    };
    shrink(source_width, least_source, label_width + notes_width);
    shrink(label_width, std::max<size_t>(label_floor, 24), notes_width + source_width);
    shrink(notes_width, least_notes, label_width + source_width);
    shrink(label_width, label_floor, notes_width + source_width);

    // Heading: the report's own two lines over the figures.
    std::string top = pad_left("#", number_width) + " " + pad_right("Date", date_width) + " " +
                      pad_right("Machine", label_width);
    if (own_label_width) top += " " + pad_right("Label", own_label_width);
    std::string bottom(top.size(), ' ');
    for (size_t f = 0; f < figures.size(); ++f) {
        top += " " + pad_left(summary_heading_words[figures[f]][0], figure_width[f]);
        bottom += " " + pad_left(summary_heading_words[figures[f]][1], figure_width[f]);
    }
    top +=
        "  " + pad_right("Check", check_width) + " " + pad_right("Notes", notes_width) + " Source";
    out << top << "\n" << trimmed_right(bottom) << "\n";

    for (size_t i = 0; i < reports.size(); ++i) {
        const StoredReport& report = reports[i];
        std::string row = pad_left(std::to_string(i + 1), number_width) + " " +
                          pad_right(dates[i], date_width) + " " +
                          pad_right(shortened_in_middle(labels[i], label_width), label_width);
        if (own_label_width)
            row += " " +
                   pad_right(shortened_in_middle(report.label, own_label_width), own_label_width);
        for (size_t f = 0; f < figures.size(); ++f)
            row += " " + pad_left(shown_figure_text(report, figures[f]), figure_width[f]);
        row += "  " + pad_right(checks[i], check_width) + " " +
               pad_right(shortened_in_middle(notes[i], notes_width), notes_width) + " " +
               shortened_at_start(sources[i], source_width);
        out << row << "\n";
        if (reports.size() < 2) continue;
        std::string ratios =
            std::string(number_width + 1, ' ') +
            pad_right(ratio_label,
                      date_width + 1 + label_width + (own_label_width ? own_label_width + 1 : 0));
        for (size_t f = 0; f < figures.size(); ++f)
            ratios +=
                " " + pad_left(ratio_text(figure_ratio(report, reports[baseline], figures[f])),
                               figure_width[f]);
        out << ratios << "\n";
    }
}

std::string figure_name(int figure)
{
    const std::string second = summary_heading_words[figure][1];
    return summary_heading_words[figure][0] + (second.empty() ? "" : " " + second);
}

std::string markdown_cell(const std::string& text)
{
    std::string cell;
    for (char c : text) cell += c == '|' ? std::string("\\|") : std::string(1, c);
    return cell;
}

void write_comparison_markdown(std::ostream& out, const std::vector<StoredReport>& reports,
                               size_t baseline, const std::vector<int>& figures)
{
    bool any_label = false;
    for (const StoredReport& report : reports) any_label = any_label || !report.label.empty();
    out << "| # | Date | Machine |" << (any_label ? " Label |" : "");
    std::string rule = any_label ? "|--:|---|---|---|" : "|--:|---|---|";
    for (int k : figures) {
        out << " " << figure_name(k) << " | ratio to #" << baseline + 1 << " |";
        rule += "--:|--:|";
    }
    out << " Check | Notes | Source |\n" << rule << "---|---|---|\n";
    for (size_t i = 0; i < reports.size(); ++i) {
        const StoredReport& report = reports[i];
        out << "| " << i + 1 << " | " << markdown_cell(display_date(report.date_text)) << " | "
            << markdown_cell(machine_label(report)) << " |";
        if (any_label) out << " " << markdown_cell(report.label) << " |";
        for (int k : figures)
            out << " " << shown_figure_text(report, k) << " | "
                << ratio_text(figure_ratio(report, reports[baseline], k)) << " |";
        out << " " << markdown_cell(self_check_text(report)) << " | "
            << markdown_cell(notes_text(report)) << " | " << markdown_cell(report_source(report))
            << " |\n";
    }
}

void write_comparison_csv(std::ostream& out, const std::vector<StoredReport>& reports,
                          size_t baseline)
{
    out << "report,row,date,machine";
    for (int k : shown_figure_order) out << "," << summary_figure_keys[k];
    bool any_label = false;
    for (const StoredReport& report : reports) any_label = any_label || !report.label.empty();
    out << ",self_check,notes,file,line,run" << (any_label ? ",label" : "") << "\n";
    for (size_t i = 0; i < reports.size(); ++i) {
        const StoredReport& report = reports[i];
        const std::string common = std::to_string(i + 1);
        const std::string described = "," + csv_field(display_date(report.date_text)) + "," +
                                      csv_field(machine_label(report));
        const std::string source = "," + csv_field(report.file) + "," +
                                   (report.line ? std::to_string(report.line) : "") + "," +
                                   (report.run_index ? std::to_string(report.run_index) : "") +
                                   (any_label ? "," + csv_field(report.label) : "");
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

}  // namespace whetstone
