// The comparison of groups of runs: per figure, each group's median with its
// 95 % interval and, against the baseline group, the ratio of the medians
// with its interval, the Mann-Whitney p-value, the family's adjusted p, the
// verdict and a line on how it was computed; then the overall ratio over the
// eight loops with its interval. As text within 120 columns for the default
// figures, or as GitHub-flavoured Markdown.
#pragma once

#include "groups.h"

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

// How the comparison was made: the p-value's method, the interval's, and
// the values' precision.
std::string method_text(const SampleComparison& c);
// The cells of one figure's row for group g: runs, median, its interval,
// then against the baseline the ratio, its interval, p, the family's
// adjusted p ("primary" for the figure judged alone) and the verdict.
std::vector<std::string> figure_cells(const GroupComparison& comparison, int figure, size_t g);
// The cells' texts, shared with the paired table (paired_table.h).
// Five significant digits, enough for differences of a tenth of a per cent;
// "-" when not finite. A value the reports print to a `step` (1 for "607")
// no finer than the step, or a half-step for a median between two runs.
std::string value_text(double value, double step = 0);
// The median's interval, marked '*' when fewer than 6 runs give only their
// range; its ends as value_text gives them.
std::string median_interval_text(const MedianInterval& m, double step = 0);
// Three decimals, more where three would put the ratio on the other side of
// 1 or of the threshold than it is (1.00996 beside a 1 % threshold).
std::string judged_ratio_text(double ratio, double threshold_pct);
// "0.970 - 0.977", or "-" without an interval.
std::string ratio_interval_text(const RatioInterval& r);
// "<0.001", or enough decimals to show which side of 0.05 p lies on.
std::string p_text(double p);

void write_group_table(std::ostream& out, const std::vector<StoredReport>& reports,
                       const GroupComparison& comparison, const std::vector<int>& figures,
                       GroupBy group_by);
void write_group_markdown(std::ostream& out, const std::vector<StoredReport>& reports,
                          const GroupComparison& comparison, const std::vector<int>& figures,
                          GroupBy group_by);

}  // namespace whetstone
