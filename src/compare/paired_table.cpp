/*
 * Renders a finished PairedComparison for a terminal or as Markdown. Both writers get their cells
 * from paired_figures_table and their lines from paired_notes, so the two outputs hold the same
 * content and differ only in layout. The terminal pads the cells with write_columns and breaks
 * long notes with wrapped(); Markdown uses write_markdown and turns indented notes into list
 * items. The two blanks that begin a drift line are therefore a signal between paired_notes and
 * its callers, not just spacing.
 */
#include "paired_table.h"
#include "comparison_table.h"
#include "group_table.h"
#include "output/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace whetstone {

// The cells of a row stand in the order of the add_column calls, so a new column needs its cell at
// the same place in the row. Each entry of `figures` is used as an index unchecked.
MarkupTable paired_figures_table(const PairedComparison& comparison, const std::string& baseline,
                                 const std::string& other, const std::vector<int>& figures)
{
    MarkupTable table;
    table.add_column("Figure");
    table.add_column(baseline + " median", true);
    table.add_column(other + " median", true);
    table.add_column(other + "/" + baseline, true);
    table.add_column("95 % interval", true);
    table.add_column("p", true);
    table.add_column("Holm p", true);
    table.add_column("Verdict");
    for (int f : figures) {
        const SampleComparison& c = comparison.figures[f].comparison;
        table.rows.push_back(
            {figure_name(f), value_text(c.baseline.median), value_text(c.other.median),
             judged_ratio_text(c.ratio.ratio, comparison.threshold_pct),
             ratio_interval_text(c.ratio), p_text(c.test.p),
             f == comparison.primary_figure ? "primary"
                                            : p_text(c.p_adjusted) + (c.gated ? "^" : ""),
             verdict_words(c, comparison.threshold_pct)});
    }
    return table;
}

// Goes over the table twice: once to find the widest cell of each column, heading included, then
// to write. Cells beyond the last heading have no width and are dropped.
void write_columns(std::ostream& out, const MarkupTable& table, const std::string& indent)
{
    // Widths count columns on the screen, not bytes, so that names with characters of several
    // bytes still line up.
    std::vector<size_t> widths;
    for (const MarkupColumn& column : table.columns)
        widths.push_back(display_width(column.heading));
    for (const auto& row : table.rows)
        for (size_t k = 0; k < row.size() && k < widths.size(); ++k)
            widths[k] = std::max(widths[k], display_width(row[k]));
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text = indent;
        for (size_t k = 0; k < cells.size() && k < widths.size(); ++k) {
            const bool right = table.columns[k].right;
            const bool last = k + 1 == cells.size();
            // Two blanks part the columns. A last cell aligned to the left is not padded, which
            // keeps blanks off the end of the line.
            text += (k ? "  " : "") + (right  ? pad_left(cells[k], widths[k])
                                       : last ? cells[k]
                                              : pad_right(cells[k], widths[k]));
        }
        out << text << '\n';
    };
    std::vector<std::string> headings;
    for (const MarkupColumn& column : table.columns) headings.push_back(column.heading);
    line(headings);
    for (const auto& row : table.rows) line(row);
}

namespace {

// The notes' lines at a terminal: at most this wide, as compare's tables.
const size_t paired_text_columns = 100;

// `line` broken at blanks into lines of at most `width` columns, each after
// the first indented as the line itself is, plus two.
std::string wrapped(const std::string& line, size_t width)
{
    const size_t indent = line.find_first_not_of(' ');
    // A line that is empty or all blanks has no first character to measure from, so the indent
    // falls back to 2.
    const std::string more(indent == std::string::npos ? 2 : indent + 2, ' ');
    std::string out, current;
    size_t at = 0;
    while (at < line.size()) {
        // The search starts one past `at`, so a word carries the blank before it: "a b" splits
        // into "a" and " b". Appending the words thus restores the line's own spacing, its leading
        // indent included.
        size_t end = line.find(' ', at + 1);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(at, end - at);
        // Breaks only between words; one wider than `width` is left whole and overruns.
        if (!current.empty() && display_width(current + word) > width) {
            out += current + "\n";
            // The blank that led the word gives way to the line break and the deeper indent.
            current = more + word.substr(word.find_first_not_of(' '));
        } else {
            current += word;
        }
        at = end;
    }
    return out + current;
}

// The sign is always written, so a drift upwards shows its plus. The second figure compounds the
// first over one step fewer than the rounds: +1.00 % a round over 11 rounds reads +10.46 %.
std::string trend_text(const Trend& trend, int pairs)
{
    char text[200];
    std::snprintf(text, sizeof text, "%+.2f %% a round (%+.2f %% over %d rounds), trend p %s%s",
                  trend.pct_per_round, trend.pct_over_rounds, pairs, p_text(trend.p).c_str(),
                  trend.trends ? ": it drifts" : "");
    return text;
}

}  // namespace

std::vector<std::string> paired_notes(const PairedComparison& comparison,
                                      const std::string& baseline, const std::string& other)
{
    const int primary = comparison.primary_figure;
    const PairedFigure& figure = comparison.figures[primary];
    std::vector<std::string> lines;
    lines.push_back("Ratio: each round's " + other + " over its " + baseline +
                    " (above 1 is faster); " + paired_method_text(figure) + ". " +
                    figure_name(primary) +
                    " is the primary figure; the others are Holm-adjusted as one family, "
                    "judged only where it differs.");
    char threshold[160];
    std::snprintf(threshold, sizeof threshold,
                  "A verdict needs p < 0.05 and the interval clear of 1; a change below %g %% "
                  "(--threshold) reads \"within %g %%\".",
                  comparison.threshold_pct, comparison.threshold_pct);
    lines.push_back(threshold);
    lines.push_back("Drift of " + figure_name(primary) + " over the rounds (Theil-Sen slope, " +
                    "Mann-Kendall p):");
    // The two leading blanks are kept by wrapped() as the indent, and write_paired_markdown looks
    // for them to make a list item.
    lines.push_back("  " + baseline + "  " +
                    trend_text(comparison.baseline_trend, comparison.pairs));
    lines.push_back("  " + other + "  " + trend_text(comparison.other_trend, comparison.pairs));
    lines.push_back("  " + other + "/" + baseline + "  " +
                    trend_text(figure.ratio_trend, comparison.pairs));
    // Only the ratio's own trend warns. A drift in both sides alike cancels in the ratio and is
    // left to the lines above.
    if (figure.ratio_trend.trends)
        lines.push_back("Warning: the ratio " + other + "/" + baseline +
                        " itself trends over the rounds: the difference changed during the "
                        "session (one build warming up, or a drift the order did not cancel), "
                        "so one ratio does not describe it.");
    return lines;
}

// Only the notes are wrapped; the table is written at its full width, however wide the names make
// it.
void write_paired_comparison(std::ostream& out, const PairedComparison& comparison,
                             const std::string& baseline, const std::string& other,
                             const std::vector<int>& figures)
{
    out << other << " against " << baseline << ", " << comparison.pairs << " rounds paired:\n";
    write_columns(out, paired_figures_table(comparison, baseline, other, figures), "  ");
    for (const std::string& line : paired_notes(comparison, baseline, other))
        out << wrapped(line, paired_text_columns) << '\n';
}

void write_paired_markdown(std::ostream& out, const PairedComparison& comparison,
                           const std::string& baseline, const std::string& other,
                           const std::vector<int>& figures)
{
    // The blank line after this heading is needed: without it Markdown could take the table's
    // first row as more of the paragraph.
    out << "**" << markdown_cell(other) << " against " << markdown_cell(baseline) << "**, "
        << comparison.pairs << " rounds paired\n\n";
    write_markdown(out, paired_figures_table(comparison, baseline, other, figures));
    // Ends the table, so that the first note does not become a row of it.
    out << '\n';
    for (const std::string& line : paired_notes(comparison, baseline, other))
        out << (line.rfind("  ", 0) == 0 ? "- " + line.substr(2) : line) << '\n';
}

}  // namespace whetstone
