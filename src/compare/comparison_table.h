// The comparison of stored reports: a table with a row per report and, under
// each, its figures as ratios to the baseline report; as text or as CSV.
#pragma once

#include "stored_report.h"

#include <ostream>
#include <string>
#include <vector>

// The figures in the order the comparison shows them: MWIPS first, then the
// other ten in the report's column order.
extern const int shown_figure_order[summary_figure_count];

// A figure of `report` over the same figure of `baseline`; NaN when either is
// not a finite number or the baseline's is not positive.
double figure_ratio(const StoredReport& report, const StoredReport& baseline, int figure);

// "file:line", or "file, run N" for a JSON run.
std::string report_source(const StoredReport& report);

// `baseline` indexes `reports`.
void write_comparison_table(std::ostream& out, const std::vector<StoredReport>& reports,
                            size_t baseline);
void write_comparison_csv(std::ostream& out, const std::vector<StoredReport>& reports,
                          size_t baseline);
