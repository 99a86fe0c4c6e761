/*
 * Turns stored reports into a table with ratios to one baseline report, written as console text,
 * Markdown or CSV, and supplies the cell helpers for it. The console and Markdown writers share
 * report_rows, which formats the cells; the console writer then fits its columns with
 * console_widths before it shortens and pads them. The CSV path builds its own rows, since it
 * gives figures in full precision and leaves missing values empty instead of showing "-". A figure
 * is passed as an index into each report's figures and the baseline as an index into the reports;
 * neither is range-checked here.
 */
#include "comparison_table.h"
#include "markup_table.h"
#include "output/text.h"
#include "output/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace whetstone {

// The values index figures, summary_figure_keys and summary_heading_words, while the position is
// only the place in the output. Each index must stand here once: a short list would be filled up
// with zeros and show figure 0 again.
const int shown_figure_order[summary_figure_count] = {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10};

const std::vector<int> default_table_figures = {2, 0, 1};

namespace {

const size_t widest_plain_figure = 8;  // wider texts are written with an exponent

// Two significant digits, so that a huge value stays narrow: 1234567 becomes "1.2e+06".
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
    // A missing value becomes an empty CSV cell, not the word "nan".
    if (std::isnan(value)) return "";
    char text[512];
    const double magnitude = std::fabs(value);
    int integer_digits = 1;
    // 270 has a log10 of about 2.43, hence 3 digits. Zero and fractions keep 1, which also keeps
    // log10 away from 0.
    if (magnitude >= 1 && magnitude < 1e17)
        integer_digits = static_cast<int>(std::log10(magnitude)) + 1;
    // Tries more digits until the text reads back exactly; 17 are enough for any double, so the
    // last try always holds. The min matters just below 1e17, where log10 can round up to 17 and
    // give 18 digits: the loop would then not run and the text would stay unset.
    for (int digits = std::min(integer_digits, 17); digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

}  // namespace

// Widths are a terminal's columns, so that a label in any script lines up.
std::string pad_right(const std::string& text, size_t width)
{
    // Text already as wide as the column comes back whole, so callers shorten first. That test
    // also keeps the unsigned subtraction from wrapping round.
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
    // The dots take 3 of the columns: at width 12 the last 9 are kept behind them. At 3 or fewer
    // there is no room for both, so only the end of the text is shown.
    return width > 3 ? "..." + last_columns(text, width - 3) : last_columns(text, width);
}

std::string ratio_text(double ratio)
{
    if (std::isnan(ratio)) return "-";
    // Three ranges: 1.2345 is shown with three decimals, 12345.6 as "12346", and from 1e6 on the
    // exponent form takes over.
    if (ratio >= 1e6) return compact(ratio);
    char text[64];
    std::snprintf(text, sizeof text, ratio < 1000 ? "%.3f" : "%.0f", ratio);
    return text;
}

std::string shown_figure_text(const StoredReport& report, int figure)
{
    // The number decides whether there is a figure at all, and the report's own text is what gets
    // shown, so the printed digits are kept as they were.
    const double value = report.figures[figure];
    if (std::isnan(value)) return "-";
    std::string text = trimmed_left(report.figure_texts[figure]);
    // The length is taken after trimming: "123456.7" has 8 characters and stays, "1234567.8" has 9
    // and becomes "1.2e+06". An infinite value keeps its text.
    if (text.size() > widest_plain_figure && std::isfinite(value)) return compact(value);
    return text;
}

Outcome<std::vector<int>> table_figures_from_names(const std::string& list_as_given,
                                                   bool all_allowed)
{
    std::vector<int> figures;
    std::string list = list_as_given;
    // Only ASCII letters change, byte for byte, so positions in the lowered list are also valid in
    // list_as_given. The keys are compared as they stand and must therefore be in lower case to be
    // found.
    for (char& c : list)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // "all" counts only as the whole list; in "all,mwips" it is looked up as a key like any other
    // name.
    if (all_allowed && list == "all") {
        return std::vector<int>(shown_figure_order, shown_figure_order + summary_figure_count);
    }
    size_t start = 0;
    // Takes one name per pass. Without a further comma, substr gets npos and takes the rest. After
    // a closing comma, start equals the length, which substr allows, and the empty name is looked
    // up too.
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
            // The message quotes the name as the user spelled it, not the lowered copy.
            const std::string name_as_given = list_as_given.substr(start, name.size());
            return Failure{exit_usage, "\"" + printable(name_as_given, 40) +
                                           "\" is not a figure (" + known + ")"};
        }
        // A name given twice is kept twice and gives two columns.
        figures.push_back(found);
        if (comma == std::string::npos) return figures;
        start = comma + 1;
    }
}

double figure_ratio(const StoredReport& report, const StoredReport& baseline, int figure)
{
    const double value = report.figures[figure];
    const double base = baseline.figures[figure];
    if (!std::isfinite(value) || !std::isfinite(base) || base <= 0) return std::nan("");
    const double ratio = value / base;
    // Two finite figures can still overflow when divided, as 1e308 over 1e-10 does; that counts as
    // no ratio, so callers need only test for NaN.
    return std::isfinite(ratio) ? ratio : std::nan("");
}

std::string report_source(const StoredReport& report)
{
    // A run number is used only when there is no line number; a report that has both is shown by
    // its line.
    if (report.run_index > 0 && report.line == 0)
        return report.file + ", run " + std::to_string(report.run_index);
    return report.file + ":" + std::to_string(report.line);
}

namespace {

// One report's cells, as the console table and Markdown show them.
struct ReportRow {
    // report_rows fills these by position. The first six are all strings, so a changed order would
    // still compile and put cells under the wrong headings.
    std::string date, machine, label, check, notes, source;
    std::vector<std::string> figures, ratios;  // of the figures shown, in order
};

std::vector<ReportRow> report_rows(const std::vector<StoredReport>& reports, size_t baseline,
                                   const std::vector<int>& figures)
{
    // Rows keep the order of the reports, so row i is the report shown as number i + 1. The
    // baseline is also divided by itself, which gives "1.000" for a positive finite figure.
    std::vector<ReportRow> rows;
    for (const StoredReport& report : reports) {
        ReportRow row{display_date(report.date_text),
                      machine_label(report),
                      report.label,
                      self_check_text(report),
                      notes_text(report),
                      report_source(report),
                      {},
                      {}};
        for (int k : figures) {
            row.figures.push_back(shown_figure_text(report, k));
            row.ratios.push_back(ratio_text(figure_ratio(report, reports[baseline], k)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The console table's column widths.
struct ConsoleWidths {
    // The starting widths of label, check, notes and source are the lengths of their headings.
    // Here label is the machine's column; own_label stays 0 when no run has a label, and the
    // writer then leaves that column out.
    size_t number = 0, date = 19, label = 7, own_label = 0, check = 5, notes = 5, source = 6;
    std::vector<size_t> figures;
};

// Each column as wide as its widest cell; what is left of the 120 columns
// goes to the machine, the notes and the source, each shortened down to a
// floor: the source first (keeping its end: the file's name and line), then
// the machine (keeping its start and its operating system), then the notes.
// When the figures alone leave too little room for that (--figures all), the
// table cannot fit anyway, and the machine keeps up to 40 columns: enough to
// tell machines apart.
ConsoleWidths console_widths(const std::vector<ReportRow>& rows, const std::vector<int>& figures)
{
    ConsoleWidths w;
    w.number = std::to_string(rows.size()).size() + 1;
    for (const ReportRow& row : rows) {
        w.date = std::max(w.date, row.date.size());
        w.label = std::max(w.label, display_width(row.machine));
        w.check = std::max(w.check, row.check.size());
        w.notes = std::max(w.notes, row.notes.size());
        w.source = std::max(w.source, row.source.size());
        // The runs' own labels (--label), in a column of their own when any has one.
        w.own_label = std::max(w.own_label, display_width(row.label));
    }
    // Between 5 columns, the length of its heading, and 20, beyond which the writer shortens the
    // label.
    if (w.own_label > 0) w.own_label = std::min<size_t>(std::max<size_t>(w.own_label, 5), 20);
    // The columns that are never shortened, with the blanks between all columns; this sum must
    // follow the layout in write_comparison_table. With 5 reports, a date of 19 and a check of 5
    // it is 32; three figures 7 wide add 24, which leaves 64 of the 120 columns for machine, notes
    // and source.
    size_t fixed =
        w.number + 1 + w.date + 1 + 2 + w.check + 1 + 1 + (w.own_label ? w.own_label + 1 : 0);
    for (size_t f = 0; f < figures.size(); ++f) {
        size_t width = std::max<size_t>(7, std::strlen(summary_heading_words[figures[f]][0]));
        for (const ReportRow& row : rows)
            width = std::max({width, row.figures[f].size(), row.ratios[f].size()});
        w.figures.push_back(width);
        fixed += 1 + width;
    }
    const size_t room = fixed < table_columns ? table_columns - fixed : 0;
    const size_t least_label = 16, least_notes = 10, least_source = 16;
    // The least the three flexible columns need, at most 16 + 10 + 16 = 42. Below that, the
    // machine's floor rises from 16 to its own width, up to 40, and the rows run past the limit.
    const size_t fits =
        least_label + std::min(w.notes, least_notes) + std::min(w.source, least_source);
    const size_t label_floor = room >= fits ? least_label : std::min<size_t>(w.label, 40);
    auto shrink = [&room](size_t& width, size_t floor, size_t others) {
        if (width + others > room) width = std::max(floor, room > others ? room - others : 0);
    };
    // Each call sees the widths left by the one before, so the order sets who gives way first.
    // With 64 columns for a machine of 40, notes of 20 and a source of 30, the source drops to 16
    // and the machine to 28, and the rest fits. The machine comes twice: first down to 24 only,
    // and to its lower floor once the notes have given way.
    shrink(w.source, least_source, w.label + w.notes);
    shrink(w.label, std::max<size_t>(label_floor, 24), w.notes + w.source);
    shrink(w.notes, least_notes, w.label + w.source);
    shrink(w.label, label_floor, w.notes + w.source);
    return w;
}

}  // namespace

void write_comparison_table(std::ostream& out, const std::vector<StoredReport>& reports,
                            size_t baseline, const std::vector<int>& figures)
{
    const std::vector<ReportRow> rows = report_rows(reports, baseline, figures);
    // Widths are measured on the full cells; shortening happens below, when each line is put
    // together.
    const ConsoleWidths w = console_widths(rows, figures);

    // Heading: the report's own two lines over the figures.
    std::string top = pad_left("#", w.number) + " " + pad_right("Date", w.date) + " " +
                      pad_right("Machine", w.label);
    if (w.own_label) top += " " + pad_right("Label", w.own_label);
    // Blank as far as the first figure, so that the second heading words stand under the first
    // ones.
    std::string bottom(top.size(), ' ');
    for (size_t f = 0; f < figures.size(); ++f) {
        top += " " + pad_left(summary_heading_words[figures[f]][0], w.figures[f]);
        bottom += " " + pad_left(summary_heading_words[figures[f]][1], w.figures[f]);
    }
    top += "  " + pad_right("Check", w.check) + " " + pad_right("Notes", w.notes) + " Source";
    out << top << "\n" << trimmed_right(bottom) << "\n";

    const std::string ratio_label = "ratio to #" + std::to_string(baseline + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ReportRow& r = rows[i];
        std::string line = pad_left(std::to_string(i + 1), w.number) + " " +
                           pad_right(r.date, w.date) + " " +
                           pad_right(shortened_in_middle(r.machine, w.label), w.label);
        if (w.own_label)
            line += " " + pad_right(shortened_in_middle(r.label, w.own_label), w.own_label);
        for (size_t f = 0; f < figures.size(); ++f)
            line += " " + pad_left(r.figures[f], w.figures[f]);
        line += "  " + pad_right(r.check, w.check) + " " +
                pad_right(shortened_in_middle(r.notes, w.notes), w.notes) + " " +
                shortened_at_start(r.source, w.source);
        out << line << "\n";
        // A lone report could only be compared with itself, so its ratio line is left out.
        if (rows.size() < 2) continue;
        // The label spans the date, machine and own label columns with the blanks between them,
        // which puts each ratio right under its figure.
        std::string ratios =
            std::string(w.number + 1, ' ') +
            pad_right(ratio_label, w.date + 1 + w.label + (w.own_label ? w.own_label + 1 : 0));
        for (size_t f = 0; f < figures.size(); ++f)
            ratios += " " + pad_left(r.ratios[f], w.figures[f]);
        out << ratios << "\n";
    }
}

std::string figure_name(int figure)
{
    // Some headings may have only one word; the test avoids a blank at the end of the name.
    const std::string second = summary_heading_words[figure][1];
    return summary_heading_words[figure][0] + (second.empty() ? "" : " " + second);
}

void write_comparison_markdown(std::ostream& out, const std::vector<StoredReport>& reports,
                               size_t baseline, const std::vector<int>& figures)
{
    // One flag governs both the heading and the cells of the label column, so each row keeps as
    // many cells as there are columns.
    bool any_label = false;
    for (const StoredReport& report : reports) any_label = any_label || !report.label.empty();
    MarkupTable table;
    table.add_column("#", true);
    table.add_column("Date");
    table.add_column("Machine");
    if (any_label) table.add_column("Label");
    for (int k : figures) {
        table.add_column(figure_name(k), true);
        table.add_column("ratio to #" + std::to_string(baseline + 1), true);
    }
    for (const char* heading : {"Check", "Notes", "Source"}) table.add_column(heading);
    const std::vector<ReportRow> rows = report_rows(reports, baseline, figures);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ReportRow& r = rows[i];
        std::vector<std::string> cells = {std::to_string(i + 1), r.date, r.machine};
        if (any_label) cells.push_back(r.label);
        // A ratio follows its figure, in step with the column pairs added above. Nothing is
        // shortened in Markdown.
        for (size_t f = 0; f < figures.size(); ++f)
            cells.insert(cells.end(), {r.figures[f], r.ratios[f]});
        cells.insert(cells.end(), {r.check, r.notes, r.source});
        table.rows.push_back(std::move(cells));
    }
    write_markdown(out, table);
}

MarkupTable comparison_csv_table(const std::vector<StoredReport>& reports, size_t baseline)
{
    bool any_label = false;
    for (const StoredReport& report : reports) any_label = any_label || !report.label.empty();
    MarkupTable table;
    for (const char* heading : {"report", "row", "date", "machine"}) table.add_column(heading);
    // The CSV has every figure, whatever the console table was asked to show, so its columns do
    // not depend on the options.
    for (int k : shown_figure_order) table.add_column(summary_figure_keys[k]);
    for (const char* heading : {"self_check", "notes", "file", "line", "run"})
        table.add_column(heading);
    if (any_label) table.add_column("label");
    for (size_t i = 0; i < reports.size(); ++i) {
        const StoredReport& report = reports[i];
        const std::string number = std::to_string(i + 1);
        const std::vector<std::string> described = {display_date(report.date_text),
                                                    machine_label(report)};
        // Zero means that there is no line or run number, and gives an empty cell.
        std::vector<std::string> source = {
            report.file, report.line ? std::to_string(report.line) : "",
            report.run_index ? std::to_string(report.run_index) : ""};
        if (any_label) source.push_back(report.label);
        // The two rows grow side by side and must get the same number of cells at each step; they
        // differ in the row name, the figures, and the check and notes.
        std::vector<std::string> figures = {number, "figures"},
                                 ratios = {number, "ratio to " + std::to_string(baseline + 1)};
        for (std::vector<std::string>* row : {&figures, &ratios})
            row->insert(row->end(), described.begin(), described.end());
        for (int k : shown_figure_order) {
            figures.push_back(number_text(report.figures[k]));
            const double ratio = figure_ratio(report, reports[baseline], k);
            // Stays empty when there is no ratio, unlike the "-" of the other formats.
            char text[64] = "";
            if (!std::isnan(ratio)) std::snprintf(text, sizeof text, "%.4f", ratio);
            ratios.push_back(text);
        }
        figures.insert(figures.end(), {self_check_text(report), notes_text(report)});
        // Two empty cells hold the places of the check and the notes, so that the file and line
        // stay under their headings.
        ratios.insert(ratios.end(), {"", ""});
        for (std::vector<std::string>* row : {&figures, &ratios})
            row->insert(row->end(), source.begin(), source.end());
        table.rows.push_back(std::move(figures));
        if (reports.size() >= 2) table.rows.push_back(std::move(ratios));
    }
    return table;
}

void write_comparison_csv(std::ostream& out, const std::vector<StoredReport>& reports,
                          size_t baseline)
{
    write_csv(out, comparison_csv_table(reports, baseline));
}

}  // namespace whetstone
