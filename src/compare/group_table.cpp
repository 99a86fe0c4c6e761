/*
 * Writes a finished group comparison as console text or Markdown: the groups, each chosen figure's
 * medians, ratios and verdicts against the baseline group, then the overall ratios and an
 * explanation. The statistics arrive ready in GroupComparison, whose medians, versus and overall
 * are indexed by group, as groups is. Both writers take their cells from figure_cells, so its
 * order of eight cells must match the headings in each. The console writer calls it twice per
 * group and figure, first to measure the columns and then to print them.
 */
#include "group_table.h"
#include "output/utf8_text.h"
#include "comparison_table.h"
#include "markup_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace whetstone {

std::string value_text(double value, double step)
{
    if (!std::isfinite(value)) return "-";
    const double magnitude = std::fabs(value);
    // With a known step the decimals follow from it: 0.001 gives 3, and a step of 10 gives none,
    // because max stops the count at 0.
    if (step > 0 && magnitude < 1e6) {
        int decimals = std::max(0, static_cast<int>(std::lround(-std::log10(step))));
        const double steps = value / step;
        // A median of an even number of runs can fall halfway between two steps: 12.35 with step
        // 0.1 is 123.5 steps and gets a second decimal. The tolerance is needed because the
        // division is inexact, so that 0.3 / 0.1 does not come out as exactly 3.
        if (std::fabs(steps - std::round(steps)) > 1e-6) ++decimals;
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return text;
    }
    if (magnitude >= 1e6) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3e", value);
        return text;
    }
    // Without a step, about five significant digits are shown: 123.456 has 3 integer digits and so
    // 2 decimals, "123.46", and 0.5 becomes "0.5000". From 100000 on there are no decimals.
    const int integer_digits = magnitude >= 1 ? static_cast<int>(std::log10(magnitude)) + 1 : 1;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", std::max(0, 5 - integer_digits), value);
    return text;
}

std::string median_interval_text(const MedianInterval& m, double step)
{
    if (m.count == 0 || std::isnan(m.low)) return "-";
    // The star marks an interval that did not reach its 95 %; range_note explains it, and
    // any_range_only decides whether that note is printed.
    return value_text(m.low, step) + " - " + value_text(m.high, step) + (m.reached ? "" : "*");
}

std::string judged_ratio_text(double ratio, double threshold_pct)
{
    if (std::isnan(ratio) || ratio >= 1000) return ratio_text(ratio);
    // The limits passed are 1 and the two edges of the threshold, 0.98 and 1.02 for 2 %, so that
    // rounding does not hide which side of them a ratio lies on. NaN and large ratios have already
    // gone to ratio_text.
    return decimals_beside(ratio, {1, 1 - threshold_pct / 100, 1 + threshold_pct / 100}, 3);
}

std::string ratio_interval_text(const RatioInterval& r)
{
    // Only 1 matters as a limit here, since the verdict depends on whether the interval holds it.
    return r.has_interval ? decimals_beside(r.low, {1}, 3) + " - " + decimals_beside(r.high, {1}, 3)
                          : "-";
}

std::string p_text(double p)
{
    if (std::isnan(p)) return "-";
    // Smaller values share one text, so a tiny p is not shown as "0.000".
    if (p < 0.001) return "<0.001";
    // Enough decimals to show which side of 0.05 it lies on (0.0499, not 0.050).
    return decimals_beside(p, {p_value_limit}, 3);
}

namespace {

// The name column is not squeezed below this, even if the rows then run past the table's width.
const size_t narrowest_name = 12;

}  // namespace

std::string method_text(const SampleComparison& c)
{
    // Joins the kind of test, the kind of interval if there is one, and the values' precision, as
    // in "exact p, BCa interval, values as printed (to 0.1)". method_line compares these texts, so
    // groups share one line only if all the parts agree.
    std::string text = c.test.exact ? "exact p" : "normal-approximation p";
    text += c.ratio.has_interval ? (c.ratio.bca ? ", BCa interval" : ", percentile interval") : "";
    if (c.resolution > 0) {
        char step[32];
        std::snprintf(step, sizeof step, "%g", c.resolution);
        text += std::string(", values as printed (to ") + step + ")";
    } else {
        text += ", full-precision values (JSON)";
    }
    return text;
}

namespace {

// One line per figure: the method, for every group alike or group by group.
std::string method_line(const GroupComparison& comparison, int figure)
{
    // The baseline has no method of its own and adds no text, so the places in this list are not
    // group numbers.
    std::vector<std::string> texts;
    for (size_t g = 0; g < comparison.groups.size(); ++g)
        if (g != comparison.baseline)
            texts.push_back(method_text(comparison.figures[figure].versus[g]));
    // Happens when the baseline is the only group; the caller then prints no line.
    if (texts.empty()) return "";
    std::string line = "Method: ";
    if (std::all_of(texts.begin(), texts.end(),
                    [&](const std::string& t) { return t == texts[0]; }))
        return line + texts[0];
    // Counts texts while g counts groups: with the first group as baseline, texts[0] belongs to
    // group 2. It also tells when a separator is due.
    size_t t = 0;
    for (size_t g = 0; g < comparison.groups.size(); ++g) {
        if (g == comparison.baseline) continue;
        line += (t ? "; " : "") + std::to_string(g + 1) + ": " + texts[t];
        ++t;
    }
    return line;
}

bool any_range_only(const GroupComparison& comparison, const std::vector<int>& figures)
{
    for (int k : figures)
        for (const MedianInterval& m : comparison.figures[k].medians)
            if (!m.reached && m.count > 0) return true;
    return false;
}

}  // namespace

std::vector<std::string> figure_cells(const GroupComparison& comparison, int figure, size_t g)
{
    const FigureComparison& f = comparison.figures[figure];
    const MedianInterval& m = f.medians[g];
    // A group without a recorded step gets 0, which makes value_text fall back to five significant
    // digits.
    const double step = g < f.steps.size() ? f.steps[g] : 0;
    std::vector<std::string> cells = {std::to_string(m.count), value_text(m.median, step),
                                      median_interval_text(m, step)};
    if (g == comparison.baseline) {
        // Four empty cells keep the baseline's row at eight cells like the others; its entry in
        // versus is not read.
        cells.insert(cells.end(), {"baseline", "", "", "", ""});
    } else {
        const SampleComparison& c = f.versus[g];
        // The primary figure is judged on its own p, so the adjusted column says "primary" there.
        // A "^" marks a figure held back because the primary one does not differ, as the
        // explanation tells the reader.
        cells.insert(cells.end(), {judged_ratio_text(c.ratio.ratio, comparison.threshold_pct),
                                   ratio_interval_text(c.ratio), p_text(c.test.p),
                                   figure == comparison.primary_figure
                                       ? "primary"
                                       : p_text(c.p_adjusted) + (c.gated ? "^" : ""),
                                   verdict_words(c, comparison.threshold_pct)});
    }
    return cells;
}

namespace {

std::string group_name_text(const std::string& name, GroupBy group_by, size_t width)
{
    // A file's name is most telling at its end, so paths lose their start; other names keep both
    // ends.
    return group_by == GroupBy::file ? shortened_at_start(name, width)
                                     : shortened_in_middle(name, width);
}

std::string explanation(const GroupComparison& comparison)
{
    // snprintf cuts off whatever does not fit, so a longer wording needs a larger buffer. The
    // closing newline must survive, since write_group_markdown drops the last character in the
    // belief that it is that newline.
    char text[1100];
    std::snprintf(text, sizeof text,
                  "Ratio: the group's median over group %zu's (above 1 is faster), with its 95 %% "
                  "bootstrap interval;\np: two-sided Mann-Whitney U. %s is the primary figure, "
                  "judged on its own p; the other ten\nare judged on their p Holm-adjusted among "
                  "them (Holm p), and only where the primary\nfigure differs (^: it does not), "
                  "so that any figure is called faster or slower of\nan identical group at most "
                  "5 %% of the time: for each group against the baseline,\nnot for the table "
                  "(of k groups like the baseline, up to (k - 1) x 5 %% of tables show\na "
                  "verdict). No clear difference when the interval holds 1, p >= 0.05 or the\n"
                  "medians differ by less than the figures' printed step; a clear change below "
                  "%g %%\nreads \"within %g %%\". At least %d runs a side are needed for a "
                  "test.\n",
                  comparison.baseline + 1, figure_name(comparison.primary_figure).c_str(),
                  comparison.threshold_pct, comparison.threshold_pct, minimum_runs_for_test);
    return text;
}

std::string overall_interval_text(const SampleComparison& c, double threshold_pct)
{
    return judged_ratio_text(c.ratio.ratio, threshold_pct) + "  (95 % interval " +
           ratio_interval_text(c.ratio) + ")";
}

// "", or what the group's failed self-checks mean.
std::string self_check_warning(const std::vector<StoredReport>& reports, const ReportGroup& group)
{
    const size_t failed = failed_self_checks(reports, group);
    // Empty means no failure; the console writer tests for it, while the Markdown writer counts
    // the failures first.
    if (failed == 0) return "";
    return "self-check failed in " + std::to_string(failed) + " of " +
           std::to_string(group.members.size()) + " run" + (group.members.size() == 1 ? "" : "s") +
           ": this build computes wrongly, whatever its speed";
}

const char overall_heading[] =
    "Overall: the ratio of the medians of each run's geometric mean of its eight loops' rates";

// The closing newline belongs to the note, and both writers count on it.
const char range_note[] =
    "* the range of the runs: fewer than 6 runs cannot give a 95 % interval of the median.\n";

}  // namespace

void write_group_table(std::ostream& out, const std::vector<StoredReport>& reports,
                       const GroupComparison& comparison, const std::vector<int>& figures,
                       GroupBy group_by)
{
    const std::vector<ReportGroup>& groups = comparison.groups;
    const size_t number_width = std::to_string(groups.size()).size() + 1;
    // In the order of figure_cells; widths and the loops below pair the two by position.
    const std::vector<std::string> headings = {"Runs",   "Median",           "95 % CI of median",
                                               "Ratio",  "95 % CI of ratio", "p",
                                               "Holm p", "Verdict"};
    // Measured over all chosen figures at once, so that the columns line up from one figure's
    // table to the next. The word "baseline" counts towards the ratio's column, which is thus at
    // least 8 wide.
    std::vector<size_t> widths;
    widths.reserve(headings.size());
    for (const std::string& heading : headings) widths.push_back(heading.size());
    for (int k : figures)
        for (size_t g = 0; g < groups.size(); ++g) {
            const std::vector<std::string> cells = figure_cells(comparison, k, g);
            for (size_t c = 0; c < cells.size(); ++c)
                widths[c] = std::max(widths[c], cells[c].size());
        }
    // The number with its blank, then each column with the two blanks before it; what remains of
    // the table's width is for the names.
    size_t fixed = number_width + 1;
    for (size_t w : widths) fixed += 2 + w;
    size_t name_width = 5;
    for (const ReportGroup& group : groups)
        name_width = std::max(name_width, display_width(group.name));
    // The figure's name is printed over the number and name columns together, so only the part
    // that reaches past the number counts: "MFLOPS Gmean" has 12 characters and needs 9 beside a
    // number column of 2.
    for (int k : figures)
        name_width = std::max(name_width, figure_name(k).size() - number_width - 1);
    if (fixed + name_width > table_columns)
        name_width = std::max(narrowest_name, table_columns > fixed ? table_columns - fixed : 0);

    // The groups: how many runs, on what machine, and when.
    out << "Groups by " << group_by_name(group_by) << ", baseline group " << comparison.baseline + 1
        << "\n";
    for (size_t g = 0; g < groups.size(); ++g) {
        const ReportGroup& group = groups[g];
        // Each group must have at least one member, as front and back are undefined on an empty
        // list. The two dates shown are those of the first and last member in the group's order,
        // which is not sorted here.
        const StoredReport& first = reports[group.members.front()];
        const StoredReport& last = reports[group.members.back()];
        std::string row = pad_left(std::to_string(g + 1), number_width) + " " +
                          pad_right(group_name_text(group.name, group_by, name_width), name_width) +
                          "  " + pad_left(std::to_string(group.members.size()), 4) + " run" +
                          (group.members.size() == 1 ? " " : "s") + "  " +
                          display_date(first.date_text);
        if (group.members.size() > 1) row += " to " + display_date(last.date_text);
        // The machine gets what is left of the line after two blanks, and is left out below 16
        // columns, where little of it could be read. The comparison comes first because the sizes
        // are unsigned.
        const size_t room = table_columns > row.size() + 2 ? table_columns - row.size() - 2 : 0;
        if (room >= 16) row += "  " + shortened_in_middle(machine_label(first), room);
        out << row << "\n";
        const std::string warning = self_check_warning(reports, group);
        if (!warning.empty()) out << std::string(number_width + 1, ' ') << "! " << warning << "\n";
    }

    for (int k : figures) {
        out << "\n" << pad_right(figure_name(k), number_width + 1 + name_width);
        // The verdict is the last column and is left-aligned, so its heading needs no padding.
        for (size_t c = 0; c < headings.size(); ++c)
            out << "  "
                << (c + 1 == headings.size() ? headings[c] : pad_left(headings[c], widths[c]));
        out << "\n";
        for (size_t g = 0; g < groups.size(); ++g) {
            const std::vector<std::string> cells = figure_cells(comparison, k, g);
            std::string row =
                pad_left(std::to_string(g + 1), number_width) + " " +
                pad_right(group_name_text(groups[g].name, group_by, name_width), name_width);
            for (size_t c = 0; c < cells.size(); ++c) {
                // The verdict is added unpadded, and skipped when empty, to leave no blanks at the
                // line's end. For the baseline, cell 3 holds the word "baseline" and the loop
                // stops there, as the rest are empty; that index depends on the order in
                // figure_cells.
                if (c + 1 == cells.size()) {
                    if (!cells[c].empty()) row += "  " + cells[c];
                } else if (c == 3 && g == comparison.baseline) {
                    row += "  " + cells[c];  // "baseline", written into the ratio's columns
                    break;
                } else {
                    row += "  " + pad_left(cells[c], widths[c]);
                }
            }
            out << row << "\n";
        }
        const std::string method = method_line(comparison, k);
        if (!method.empty()) out << std::string(number_width + 1, ' ') << method << "\n";
    }

    // With the baseline alone there is no ratio to give, so the heading is left out as well.
    if (groups.size() > 1) {
        out << "\n" << overall_heading << "\n";
        for (size_t g = 0; g < groups.size(); ++g) {
            if (g == comparison.baseline) continue;
            out << pad_left(std::to_string(g + 1), number_width) << " "
                << pad_right(group_name_text(groups[g].name, group_by, name_width), name_width)
                << "  " << overall_interval_text(comparison.overall[g], comparison.threshold_pct)
                << "\n";
        }
    }
    out << "\n";
    // The note appears only if a star can stand in one of the tables above.
    if (any_range_only(comparison, figures)) out << range_note;
    out << explanation(comparison);
}

void write_group_markdown(std::ostream& out, const std::vector<StoredReport>& reports,
                          const GroupComparison& comparison, const std::vector<int>& figures,
                          GroupBy group_by)
{
    const std::vector<ReportGroup>& groups = comparison.groups;
    // Uses the same numbers from 1 as the console table, because the explanation names the
    // baseline by its number.
    auto numbered = [&groups](size_t g) { return std::to_string(g + 1) + ". " + groups[g].name; };
    MarkupTable listed;
    listed.add_column("Group (by " + std::string(group_by_name(group_by)) + ")");
    listed.add_column("Runs", true);
    listed.add_column("Machine");
    for (size_t g = 0; g < groups.size(); ++g)
        listed.rows.push_back({numbered(g) + (g == comparison.baseline ? " (baseline)" : "") +
                                   (failed_self_checks(reports, groups[g]) > 0
                                        ? " (" + self_check_warning(reports, groups[g]) + ")"
                                        : ""),
                               std::to_string(groups[g].members.size()),
                               machine_label(reports[groups[g].members.front()])});
    write_markdown(out, listed);

    MarkupTable compared;
    compared.add_column("Figure");
    compared.add_column("Group");
    for (const char* heading :
         {"Runs", "Median", "95 % CI of median", "Ratio", "95 % CI of ratio", "p", "Holm p"})
        compared.add_column(heading, true);
    compared.add_column("Verdict");
    compared.add_column("Method");
    for (int k : figures)
        for (size_t g = 0; g < groups.size(); ++g) {
            // The figure is named only in its first group's row. These two cells, the eight from
            // figure_cells and the method make up the eleven columns added above.
            std::vector<std::string> cells = {g == 0 ? figure_name(k) : "", numbered(g)};
            for (const std::string& cell : figure_cells(comparison, k, g)) cells.push_back(cell);
            cells.push_back(
                g == comparison.baseline ? "" : method_text(comparison.figures[k].versus[g]));
            compared.rows.push_back(std::move(cells));
        }
    out << "\n";
    write_markdown(out, compared);

    if (groups.size() > 1) {
        MarkupTable overall;
        overall.add_column(overall_heading);
        overall.add_column("Ratio", true);
        overall.add_column("95 % interval", true);
        for (size_t g = 0; g < groups.size(); ++g)
            if (g != comparison.baseline)
                overall.rows.push_back(
                    {numbered(g),
                     judged_ratio_text(comparison.overall[g].ratio.ratio, comparison.threshold_pct),
                     ratio_interval_text(comparison.overall[g].ratio)});
        out << "\n";
        write_markdown(out, overall);
    }
    out << "\n";
    // The backslash keeps Markdown from reading the leading star as a list item.
    if (any_range_only(comparison, figures)) out << "\\" << range_note << "\n";
    // The line breaks suit the console only; here they become blanks to give one paragraph. The
    // last one, now a blank, is cut off and a newline written in its place.
    std::string text = explanation(comparison);
    std::replace(text.begin(), text.end(), '\n', ' ');
    out << text.substr(0, text.size() - 1) << "\n";
}

}  // namespace whetstone
