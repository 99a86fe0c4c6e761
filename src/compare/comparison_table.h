// The comparison of stored reports: a table with a row per report and, under
// each, its figures as ratios to the baseline report; as text or as CSV.
#pragma once

#include "markup_table.h"
#include "stored_report.h"
#include "output/failure.h"

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

// The width the comparison's tables keep to.
const size_t table_columns = 120;

// The figures in the order the comparison shows them: MWIPS first, then the
// other ten in the report's column order.
extern const int shown_figure_order[summary_figure_count];

// The figures the table shows unless others are chosen: MWIPS, MFLOPS Gmean
// and Vax MIPS, so that a row fits in 120 columns.
extern const std::vector<int> default_table_figures;
// The figures named in `list`: keys of summary_figure_keys separated by
// commas, in the order given, or "all" where `all_allowed`, in any case
// (MWIPS or mwips). Returns them, or the failure saying what is wrong, with
// the names it takes.
Outcome<std::vector<int>> table_figures_from_names(const std::string& list,
                                                   bool all_allowed = true);

// A figure as the table and the chart show it: the report's own text, "-"
// when it is missing (a JSON null, NaN), and huge ones compactly (1.0e+308).
std::string shown_figure_text(const StoredReport& report, int figure);

// A figure of `report` over the same figure of `baseline`; NaN when either is
// not a finite number or the baseline's is not positive.
double figure_ratio(const StoredReport& report, const StoredReport& baseline, int figure);

// "file:line", or "file, run N" for a JSON run.
std::string report_source(const StoredReport& report);

// `text` padded with blanks to `width` columns, on the right or on the left.
std::string pad_right(const std::string& text, size_t width);
std::string pad_left(const std::string& text, size_t width);
// `text` in at most `width` characters, its end kept ("...le/a.json").
std::string shortened_at_start(const std::string& text, size_t width);

// "MWIPS", "MFLOPS Gmean", ...: the report's two heading words.
std::string figure_name(int figure);

// "-" for no ratio, three decimals, and compact when huge.
std::string ratio_text(double ratio);

// `baseline` indexes `reports`; `figures` are the figures shown, in order.
// The machine label, the notes and the source are shortened in the middle
// as far as needed to keep a row within 120 columns.
void write_comparison_table(std::ostream& out, const std::vector<StoredReport>& reports,
                            size_t baseline,
                            const std::vector<int>& figures = default_table_figures);
// The same as a GitHub-flavoured Markdown table: each figure followed by its
// ratio to the baseline.
void write_comparison_markdown(std::ostream& out, const std::vector<StoredReport>& reports,
                               size_t baseline,
                               const std::vector<int>& figures = default_table_figures);
// The CSV's cells: per report a row of its figures and, with two reports or
// more, a row of their ratios to the baseline (four decimals).
MarkupTable comparison_csv_table(const std::vector<StoredReport>& reports, size_t baseline);
void write_comparison_csv(std::ostream& out, const std::vector<StoredReport>& reports,
                          size_t baseline);

}  // namespace whetstone
