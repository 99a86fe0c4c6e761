/*
 * Sorts stored reports into groups of one kind of run each and works out every figure's
 * statistics, per group and against a baseline. group_reports builds the groups from group_key and
 * run_kind; compare_groups then draws samples from them and hands these to median_interval and
 * compare_samples. A group holds indexes into the reports vector, not reports, so each later call
 * needs that same vector in the same order. Verdicts are formed in two passes, because the Holm
 * adjustment and the gate on the primary figure need the p-values of all figures first.
 */
#include "groups.h"

#include "output/text.h"
#include "stats/multiple_tests.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace whetstone {

namespace {

// In the order of GroupBy's enumerators, since both functions below cast between the enum and a
// place in this array. A new enumerator needs its name at the same place and a higher bound in
// group_by_from_name.
const char* const group_by_names[] = {"file", "label", "machine"};

}  // namespace

bool group_by_from_name(const std::string& name, GroupBy& group_by)
{
    for (int k = 0; k < 3; ++k) {
        // On an unknown name group_by is left as the caller set it.
        if (name != group_by_names[k]) continue;
        group_by = static_cast<GroupBy>(k);
        return true;
    }
    return false;
}

const char* group_by_name(GroupBy group_by)
{
    return group_by_names[static_cast<int>(group_by)];
}

std::string machine_identity(const StoredReport& report)
{
    if (report.cpu && report.cpu->form != CpuLineForm::other) {
        char identity[system_line_size];
        format_cpu_identity(*report.cpu, identity, sizeof identity);
        return identity;
    }
    // A line of no form known here: the clock is taken off as best it can be.
    std::string line = trimmed(report.cpu_line);
    // The clock estimate changes from run to run: ", 2096 MHz" at the end.
    const size_t comma = line.rfind(", ");
    // "CPU X, 2096 MHz" becomes "CPU X", while a line whose end is not " MHz" keeps its last part.
    // The length is tested first because size() - 4 would wrap round on a shorter line.
    if (comma != std::string::npos && line.size() > 4 &&
        line.compare(line.size() - 4, 4, " MHz") == 0)
        line = trimmed(line.substr(0, comma));
    if (!line.empty()) return line;
    if (!report.host.empty()) return report.host;
    return "unknown machine";
}

std::string group_key(const StoredReport& report, GroupBy group_by)
{
    switch (group_by) {
    case GroupBy::file:
        break;
    case GroupBy::label:
        // A run without a label leaves the switch and is grouped by its file, so unlabelled runs
        // of different files are not pooled under one empty key.
        if (!report.label.empty()) return report.label;
        break;
    case GroupBy::machine:
        return machine_identity(report);
    }
    return report.file;
}

RunKind run_kind(const StoredReport& report)
{
    const std::string settings = notes_text(report);
    // Empty settings and an empty build are given words because these texts can end up in a
    // group's name: a group split from "target 2 s" then reads "[standard]" and not "[]".
    return RunKind{machine_identity(report), settings.empty() ? "standard" : settings,
                   build_text(report.build).empty() ? "build not stated"
                                                    : build_text(report.build)};
}

namespace {

bool same_kind(const RunKind& a, const RunKind& b)
{
    return a.machine == b.machine && a.settings == b.settings && a.build == b.build;
}

}  // namespace

std::vector<ReportGroup> group_reports(const std::vector<StoredReport>& reports, GroupBy group_by)
{
    // First by key and kind, then each key's kinds named by what differs.
    std::vector<ReportGroup> groups;
    // Parallel to groups: both get their entry in the same step, so kinds[g] is the kind of
    // groups[g].
    std::vector<RunKind> kinds;
    std::map<std::pair<std::string, size_t>, size_t> index;  // (key, kind) -> group
    std::map<std::string, std::vector<RunKind>> kinds_of_key;
    for (size_t i = 0; i < reports.size(); ++i) {
        const std::string key = group_key(reports[i], group_by);
        const RunKind kind = run_kind(reports[i]);
        // The kinds seen so far under this key. A kind's place in the list, k, completes the index
        // key: a second kind under "x.json" is found as ("x.json", 1) and opens a group of its
        // own.
        std::vector<RunKind>& known = kinds_of_key[key];
        size_t k = 0;
        while (k < known.size() && !same_kind(known[k], kind)) ++k;
        if (k == known.size()) known.push_back(kind);
        const auto found = index.find({key, k});
        if (found == index.end()) {
            index[{key, k}] = groups.size();
            groups.push_back(ReportGroup{key, {i}, "", key});
            kinds.push_back(kind);
        } else {
            groups[found->second].members.push_back(i);
        }
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        // The name must still be the bare key here, as kinds_of_key is looked up by it; the suffix
        // is added in the loop after this one.
        const std::vector<RunKind>& known = kinds_of_key[groups[g].name];
        if (known.size() < 2) continue;
        const RunKind& kind = kinds[g];
        std::string differs;
        // Adds a part once if some other kind of the key has another value for it. If a part
        // differs between two kinds, each kind of the key has one it differs from, so they all
        // list the same parts. Kinds (A, 2 s), (A, 5 s) and (B, 2 s) give "A; 2 s", "A; 5 s" and
        // "B; 2 s", which keeps the names within a key apart.
        const auto add_if_differs = [&](std::string RunKind::*part) {
            for (const RunKind& other : known)
                if (other.*part != kind.*part) {
                    differs += (differs.empty() ? "" : "; ") + kind.*part;
                    return;
                }
        };
        add_if_differs(&RunKind::machine);
        add_if_differs(&RunKind::settings);
        add_if_differs(&RunKind::build);
        groups[g].split_by = differs;
    }
    for (ReportGroup& group : groups)
        if (!group.split_by.empty()) group.name += " [" + group.split_by + "]";
    return groups;
}

size_t most_runs(const std::vector<ReportGroup>& groups)
{
    size_t most = 0;
    for (const ReportGroup& group : groups) most = std::max(most, group.members.size());
    return most;
}

size_t group_of(const std::vector<ReportGroup>& groups, size_t report)
{
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t member : groups[g].members)
            if (member == report) return g;
    // A report that is in no group gets 0 as well, the same answer as a member of the first group,
    // so pass only indexes that were grouped.
    return 0;
}

std::vector<double> group_sample(const std::vector<StoredReport>& reports, const ReportGroup& group,
                                 int figure)
{
    std::vector<double> values;
    for (size_t i : group.members) values.push_back(reports[i].figures[figure]);
    return values;
}

double figure_resolution(const StoredReport& report, int figure)
{
    // A run with an index but no line number counts as unrounded, whatever its text looks like.
    if (report.run_index > 0 && report.line == 0) return 0;
    const std::string& text = report.figure_texts[figure];
    // With an exponent the digits after the point do not give the step: "1.5e3" is not printed to
    // 0.1. Such texts, and those without a digit, count as unrounded.
    if (text.find_first_of("eE") != std::string::npos) return 0;
    if (text.find_first_of("0123456789") == std::string::npos) return 0;
    const size_t point = text.find('.');
    if (point == std::string::npos) return 1;
    size_t decimals = 0;
    // Stops at the first character that is no digit, so a unit after the number does no harm.
    // "19.12" has two decimals and gives 0.01. The cast is needed because isdigit is undefined for
    // negative char values.
    while (point + 1 + decimals < text.size() &&
           std::isdigit(static_cast<unsigned char>(text[point + 1 + decimals])))
        ++decimals;
    return std::pow(10.0, -static_cast<double>(decimals));
}

size_t failed_self_checks(const std::vector<StoredReport>& reports, const ReportGroup& group)
{
    return static_cast<size_t>(
        std::count_if(group.members.begin(), group.members.end(), [&reports](size_t i) {
            return reports[i].self_check == SelfCheck::differed;
        }));
}

std::vector<double> loop_gmean_sample(const std::vector<StoredReport>& reports,
                                      const ReportGroup& group)
{
    // Places in StoredReport::figures. If the figures are reordered there, this list has to
    // follow.
    const int loop_figures[] = {3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<double> values;
    for (size_t i : group.members) {
        std::vector<double> rates;
        for (int k : loop_figures) rates.push_back(reports[i].figures[k]);
        values.push_back(geometric_mean(rates));
    }
    return values;
}

namespace {

// The coarsest step among a group's printed values of a figure.
double group_resolution(const std::vector<StoredReport>& reports, const ReportGroup& group,
                        int figure)
{
    double step = 0;
    for (size_t i : group.members) step = std::max(step, figure_resolution(reports[i], figure));
    return step;
}

}  // namespace

// The family is taken out in figure order, adjusted, and put back in the same order, f stepping
// only on family members. With p = {0.01, 0.02, 0.04} and primary figure 0, the family {0.02,
// 0.04} becomes {0.04, 0.04} and the result is {NaN, 0.04, 0.04}.
std::vector<double> family_adjusted(const std::vector<double>& p, int primary_figure)
{
    std::vector<double> family;
    for (size_t k = 0; k < p.size(); ++k)
        if (static_cast<int>(k) != primary_figure) family.push_back(p[k]);
    const std::vector<double> adjusted = holm_adjusted(family);
    std::vector<double> result(p.size(), std::nan(""));
    for (size_t k = 0, f = 0; k < p.size(); ++k)
        if (static_cast<int>(k) != primary_figure) result[k] = adjusted[f++];
    return result;
}

std::vector<double> judged_p_values(const std::vector<double>& p, int primary_figure)
{
    const size_t primary = static_cast<size_t>(primary_figure);
    std::vector<double> judged = family_adjusted(p, primary_figure);
    // False for a NaN too, so a primary figure that cannot be judged keeps the others at 1.
    const bool primary_differs = p[primary] < p_value_limit;
    for (double& q : judged)
        if (!primary_differs && !std::isnan(q)) q = 1;
    // Set after the loop, which would turn a primary p of 0.2 into 1; until here its place holds
    // NaN.
    judged[primary] = p[primary];
    return judged;
}

GroupComparison compare_groups(const std::vector<StoredReport>& reports,
                               std::vector<ReportGroup> groups, size_t baseline,
                               double threshold_pct, int primary_figure)
{
    GroupComparison result;
    result.groups = std::move(groups);
    result.baseline = baseline;
    result.threshold_pct = threshold_pct;
    result.primary_figure = primary_figure;
    const size_t count = result.groups.size();
    // Taken from result.groups because the parameter has been moved from. The reference stays
    // valid as the vector is not resized afterwards; baseline must be an index into it.
    const ReportGroup& base_group = result.groups[baseline];
    for (int k = 0; k < summary_figure_count; ++k) {
        FigureComparison& figure = result.figures[k];
        const std::vector<double> base = group_sample(reports, base_group, k);
        figure.versus.resize(count);
        // All groups' steps are gathered before the next loop compares, since the baseline may
        // stand anywhere in the list. Each comparison uses the coarser step of its two sides: 0.1
        // against 1 gives 1.
        for (size_t g = 0; g < count; ++g) {
            const std::vector<double> sample = group_sample(reports, result.groups[g], k);
            figure.medians.push_back(median_interval(sample));
            figure.steps.push_back(group_resolution(reports, result.groups[g], k));
        }
        const double base_step = figure.steps[baseline];
        for (size_t g = 0; g < count; ++g) {
            if (g != baseline)
                figure.versus[g] =
                    compare_samples(base, group_sample(reports, result.groups[g], k), threshold_pct,
                                    std::max(base_step, figure.steps[g]));
        }
    }
    result.overall.resize(count);
    const std::vector<double> base_loops = loop_gmean_sample(reports, base_group);
    for (size_t g = 0; g < count; ++g) {
        if (g == baseline) continue;
        result.overall[g] = compare_samples(
            base_loops, loop_gmean_sample(reports, result.groups[g]), threshold_pct);
        std::vector<double> p;
        for (int k = 0; k < summary_figure_count; ++k) {
            const SampleComparison& c = result.figures[k].versus[g];
            // NaN marks a figure that cannot be judged, while keeping p's places equal to the
            // figure numbers.
            p.push_back(can_be_judged(c) ? c.test.p : std::nan(""));
        }
        const std::vector<double> adjusted = family_adjusted(p, primary_figure);
        // The primary figure keeps the verdict compare_samples gave it; the loop below skips it
        // and decides only the others anew.
        const Verdict primary = result.figures[primary_figure].versus[g].verdict;
        const bool primary_differs = primary == Verdict::faster || primary == Verdict::slower;
        for (int k = 0; k < summary_figure_count; ++k) {
            if (k == primary_figure) continue;
            SampleComparison& c = result.figures[k].versus[g];
            const double q = adjusted[static_cast<size_t>(k)];
            // A figure without an adjusted value falls back on its own p. Both p_adjusted and
            // gated are set before decide is given c. If the primary figure shows no clear
            // difference, a loop with p = 0.001 is gated here.
            c.p_adjusted = std::isnan(q) ? c.test.p : q;
            c.gated = !primary_differs && can_be_judged(c);
            c.verdict = decide(c, threshold_pct);
        }
    }
    return result;
}

}  // namespace whetstone
