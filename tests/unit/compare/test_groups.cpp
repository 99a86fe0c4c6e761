// Reports gathered into groups, and the groups' comparison.
#include "compare/groups.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

StoredReport report(const std::string& file, const std::string& label, const std::string& host,
                    const std::string& cpu_line, double scale = 1)
{
    StoredReport r;
    r.file = file;
    r.label = label;
    r.host = host;
    r.cpu_line = cpu_line;
    for (int k = 0; k < summary_figure_count; ++k) r.figures[k] = (100 + 10 * k) * scale;
    return r;
}

TEST(Groups, KeysByFileLabelAndMachine)
{
    const struct {
        StoredReport report;
        const char* file;
        const char* label;
        const char* machine;
    } cases[] = {
        {report("a.json", "new", "alpha", " CPU X"), "a.json", "new", "alpha"},
        {report("a.json", "", "", " CPU X, 2096 MHz "), "a.json", "a.json", "CPU X, 2096 MHz"},
        {report("Whets.txt", "", "", ""), "Whets.txt", "Whets.txt", "unknown machine"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(group_key(c.report, GroupBy::file), c.file);
        EXPECT_EQ(group_key(c.report, GroupBy::label), c.label);
        EXPECT_EQ(group_key(c.report, GroupBy::machine), c.machine);
    }
    GroupBy by = GroupBy::file;
    EXPECT_TRUE(group_by_from_name("machine", by));
    EXPECT_EQ(by, GroupBy::machine);
    EXPECT_FALSE(group_by_from_name("host", by));
    EXPECT_STREQ(group_by_name(GroupBy::label), "label");
}

TEST(Groups, InTheOrderTheirFirstRunWasRead)
{
    const std::vector<StoredReport> reports = {
        report("b.json", "x", "", ""), report("a.json", "y", "", ""),
        report("b.json", "y", "", ""), report("c.json", "x", "", "")};
    const std::vector<ReportGroup> by_file = group_reports(reports, GroupBy::file);
    ASSERT_EQ(by_file.size(), 3u);
    EXPECT_EQ(by_file[0].name, "b.json");
    EXPECT_EQ(by_file[0].members, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(by_file[1].members, (std::vector<size_t>{1}));
    EXPECT_EQ(most_runs(by_file), 2u);
    EXPECT_EQ(group_of(by_file, 3), 2u);
    const std::vector<ReportGroup> by_label = group_reports(reports, GroupBy::label);
    ASSERT_EQ(by_label.size(), 2u);
    EXPECT_EQ(by_label[0].members, (std::vector<size_t>{0, 3}));
    EXPECT_EQ(by_label[1].members, (std::vector<size_t>{1, 2}));
}

TEST(Groups, ComparisonToTheBaselineAndTheOverallMean)
{
    // Group "fast" is 1.1 times "base" in every figure but the first, which is 0.9 times.
    std::vector<StoredReport> reports;
    const double wiggle[] = {0.998, 1.001, 1.0, 0.999, 1.002};
    for (double w : wiggle) reports.push_back(report("base", "", "", "", w));
    for (double w : wiggle) {
        StoredReport r = report("fast", "", "", "", 1.1 * w);
        r.figures[0] = (100 * 0.9) * w;
        reports.push_back(r);
    }
    const GroupComparison c =
        compare_groups(reports, group_reports(reports, GroupBy::file), 1, 1.0);
    EXPECT_EQ(c.baseline, 1u);
    const SampleComparison& first = c.figures[0].versus[0];
    EXPECT_NEAR(first.ratio.ratio, 1 / 0.9, 1e-12);  // base over fast
    EXPECT_EQ(first.verdict, Verdict::faster);
    EXPECT_EQ(c.figures[mwips_figure].versus[0].verdict, Verdict::slower);
    EXPECT_DOUBLE_EQ(c.figures[mwips_figure].medians[1].median, (100 + 10 * mwips_figure) * 1.1);
    EXPECT_EQ(c.figures[mwips_figure].medians[0].count, 5);
    EXPECT_NEAR(c.overall[0], std::exp((std::log(1 / 0.9) + 10 * std::log(1 / 1.1)) / 11), 1e-12);
    EXPECT_TRUE(std::isnan(c.overall[1]));
}

}  // namespace
