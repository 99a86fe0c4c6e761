#include "groups.h"

#include <algorithm>

namespace {

const char* const group_by_names[] = {"file", "label", "machine"};

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

bool group_by_from_name(const std::string& name, GroupBy& group_by)
{
    for (int k = 0; k < 3; ++k) {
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

std::string group_key(const StoredReport& report, GroupBy group_by)
{
    switch (group_by) {
    case GroupBy::file:
        break;
    case GroupBy::label:
        if (!report.label.empty()) return report.label;
        break;
    case GroupBy::machine:
        if (!report.host.empty()) return report.host;
        if (!trimmed(report.cpu_line).empty()) return trimmed(report.cpu_line);
        return "unknown machine";
    }
    return report.file;
}

std::vector<ReportGroup> group_reports(const std::vector<StoredReport>& reports, GroupBy group_by)
{
    std::vector<ReportGroup> groups;
    for (size_t i = 0; i < reports.size(); ++i) {
        const std::string key = group_key(reports[i], group_by);
        size_t g = 0;
        while (g < groups.size() && groups[g].name != key) ++g;
        if (g == groups.size()) groups.push_back(ReportGroup{key, {}});
        groups[g].members.push_back(i);
    }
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
    return 0;
}

std::vector<double> group_sample(const std::vector<StoredReport>& reports,
                                 const ReportGroup& group, int figure)
{
    std::vector<double> values;
    for (size_t i : group.members) values.push_back(reports[i].figures[figure]);
    return values;
}

GroupComparison compare_groups(const std::vector<StoredReport>& reports,
                               std::vector<ReportGroup> groups, size_t baseline,
                               double threshold_pct)
{
    GroupComparison result;
    result.groups = std::move(groups);
    result.baseline = baseline;
    result.threshold_pct = threshold_pct;
    const size_t count = result.groups.size();
    for (int k = 0; k < summary_figure_count; ++k) {
        FigureComparison& figure = result.figures[k];
        const std::vector<double> base = group_sample(reports, result.groups[baseline], k);
        figure.versus.resize(count);
        for (size_t g = 0; g < count; ++g) {
            const std::vector<double> sample = group_sample(reports, result.groups[g], k);
            figure.medians.push_back(median_interval(sample));
            if (g != baseline) figure.versus[g] = compare_samples(base, sample, threshold_pct);
        }
    }
    for (size_t g = 0; g < count; ++g) {
        std::vector<double> ratios;
        for (int k = 0; k < summary_figure_count && g != baseline; ++k)
            ratios.push_back(result.figures[k].versus[g].ratio.ratio);
        result.overall.push_back(geometric_mean(ratios));
    }
    return result;
}
