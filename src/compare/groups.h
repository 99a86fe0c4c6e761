// The sides of a comparison: reports gathered into groups (by file, by the
// runs' labels or by machine), and each figure's statistics per group and
// between the baseline group and each other one.
#pragma once

#include "significance.h"
#include "stored_report.h"

#include <string>
#include <vector>

namespace whetstone {

enum class GroupBy { file, label, machine };
// "file", "label" or "machine"; false for any other name.
bool group_by_from_name(const std::string& name, GroupBy& group_by);
const char* group_by_name(GroupBy group_by);

// The machine a run was made on, the same for a JSON document and a report:
// its processor without the clock estimate, whatever its form ("CPU
// AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21", "CPU ARM,
// Features Code 0000FFFF, Model Code 410FD4F1"); the host name where there is
// no processor line; "unknown machine".
std::string machine_identity(const StoredReport& report);

// What a report is grouped by: its file; its label, else its file; its
// machine_identity.
std::string group_key(const StoredReport& report, GroupBy group_by);

// What runs of one group must share: the machine, the settings (target time,
// threads, ranks) and the build (compiler, flags, target, where a JSON
// document states it).
struct RunKind {
    std::string machine, settings, build;
};
RunKind run_kind(const StoredReport& report);

struct ReportGroup {
    std::string name;
    std::vector<size_t> members;  // indexes of the reports, in the order read
    // Set when the runs under one key differed in kind and were split: what
    // told this group from the others of the key ("target 2 s").
    std::string split_by;
    std::string key;  // the key alone, without what split it
};
// The groups in the order their first report was read. Runs under one key
// that differ in kind are never pooled: each kind is a group of its own,
// named by the key and what differs ("x.json [target 2 s]").
std::vector<ReportGroup> group_reports(const std::vector<StoredReport>& reports, GroupBy group_by);
// The most runs a group holds.
size_t most_runs(const std::vector<ReportGroup>& groups);
// The group that holds report `report`.
size_t group_of(const std::vector<ReportGroup>& groups, size_t report);

// One figure's values over the group's runs, in the order read.
std::vector<double> group_sample(const std::vector<StoredReport>& reports, const ReportGroup& group,
                                 int figure);

// The step of a figure as its report prints it: 0.1 for "19.1", 1 for
// "812"; 0 for a JSON run, which keeps every figure at full precision.
double figure_resolution(const StoredReport& report, int figure);

// Each run's geometric mean of its eight loops' rates (MFLOPS 1-3 and the
// MOPS of the other five): one figure a run, where MFLOPS Gmean, Vax MIPS and
// MWIPS would count the loops again.
std::vector<double> loop_gmean_sample(const std::vector<StoredReport>& reports,
                                      const ReportGroup& group);

// How many of the group's runs failed their self-check.
size_t failed_self_checks(const std::vector<StoredReport>& reports, const ReportGroup& group);

struct FigureComparison {
    std::vector<MedianInterval> medians;  // per group
    // Per group, the coarsest step its runs print the figure to (0: JSON).
    std::vector<double> steps;
    // Per group, against the baseline group; the baseline's own entry is unused.
    std::vector<SampleComparison> versus;
};

// The figure judged on its own p-value (MWIPS, or the one --fail-if-slower
// tests) comes first; the other ten form a family whose p-values are
// Holm-adjusted among themselves, tested only when the primary figure's
// verdict is faster or slower (serial gatekeeping). So identical groups see
// any figure called faster or slower at most 5 % of the time, whatever the
// figures' dependence: the primary figure alone at 5 %, the family after it
// at 5 % family-wise. A change in one loop that leaves MWIPS unchanged shows
// in its p and Holm p, but not as a verdict.
struct GroupComparison {
    std::vector<ReportGroup> groups;
    size_t baseline = 0;
    double threshold_pct = default_threshold_pct;
    int primary_figure = mwips_figure;
    FigureComparison figures[summary_figure_count];
    // Per group, against the baseline: the ratio of the medians of the runs'
    // loop geometric means (loop_gmean_sample), with its interval; unused for
    // the baseline.
    std::vector<SampleComparison> overall;
};
// Holm's adjustment of every figure's p-value but the primary one's (NaN).
std::vector<double> family_adjusted(const std::vector<double>& p, int primary_figure);
// The p-value each figure is judged on, from the figures' own p-values (NaN
// where a figure cannot be judged): the primary figure's own; the others
// Holm-adjusted among themselves while the primary p is below 0.05, else 1.
// (compare_groups gates on the primary figure's verdict, which needs more
// than its p, so this bounds its rate of verdicts from above.)
std::vector<double> judged_p_values(const std::vector<double>& p, int primary_figure);

GroupComparison compare_groups(const std::vector<StoredReport>& reports,
                               std::vector<ReportGroup> groups, size_t baseline,
                               double threshold_pct, int primary_figure = mwips_figure);

}  // namespace whetstone
