// Reports gathered into groups, and the groups' comparison.
#include "compare/groups.h"
#include "compare_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace whetstone;

namespace {

StoredReport report(const std::string& file, const std::string& label, const std::string& host,
                    const std::string& cpu_line, double scale = 1)
{
    StoredReport r;
    r.file = file;
    r.label = label;
    r.host = host;
    set_cpu_line(r, cpu_line);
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
        // One identity for a JSON document and a report: the processor line
        // without its clock estimate; the host name only without one.
        {report("a.json", "new", "alpha", " CPU X"), "a.json", "new", "CPU X"},
        {report("a.json", "", "", " CPU X, 2096 MHz "), "a.json", "a.json", "CPU X"},
        {report("a.json", "", "alpha", ""), "a.json", "a.json", "alpha"},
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
        report("b.json", "x", "", ""), report("a.json", "y", "", ""), report("b.json", "y", "", ""),
        report("c.json", "x", "", "")};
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

TEST(Groups, RunsOfDifferentKindsAreNeverPooled)
{
    // One label over Intel and AMD runs, a 2 s run among 10 s ones, and a
    // JSON run of another build: each kind a group of its own, named by what
    // differs.
    StoredReport intel =
        report("a.json", "new", "", " CPU GenuineIntel, Model Code 000906EA, 3000 MHz");
    StoredReport amd =
        report("b.json", "new", "", " CPU AuthenticAMD, Model Code 00B00F21, 2096 MHz");
    StoredReport short_run = intel;
    short_run.target_seconds = 2;
    StoredReport clang = intel;
    clang.build = StoredBuild{"clang 14", "-O2", "Linux-x86_64", ""};
    const std::vector<StoredReport> reports = {intel, amd, intel, short_run, amd, clang};
    const std::vector<ReportGroup> groups = group_reports(reports, GroupBy::label);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].members, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(groups[0].name,
              "new [CPU GenuineIntel, Model Code 000906EA; standard; build not stated]");
    EXPECT_EQ(groups[1].members, (std::vector<size_t>{1, 4}));
    EXPECT_EQ(groups[1].name,
              "new [CPU AuthenticAMD, Model Code 00B00F21; standard; build not stated]");
    EXPECT_EQ(groups[2].name,
              "new [CPU GenuineIntel, Model Code 000906EA; target 2 s; build not stated]");
    EXPECT_EQ(groups[3].name,
              "new [CPU GenuineIntel, Model Code 000906EA; standard; clang 14, -O2, Linux-x86_64]");
    // Two kinds that differ only in their settings: named by the settings.
    const std::vector<ReportGroup> two = group_reports({intel, short_run, intel}, GroupBy::label);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].name, "new [standard]");
    EXPECT_EQ(two[1].name, "new [target 2 s]");
    // One kind under a key: the key alone.
    EXPECT_EQ(group_reports({intel, intel}, GroupBy::label)[0].name, "new");
    EXPECT_TRUE(group_reports({intel, intel}, GroupBy::label)[0].split_by.empty());
}

// Cluster jobs of 1, 2, 4 and 8 ranks in one file are four groups, never
// repeats of one, whether read from reports or from JSON documents; jobs of
// the same count are one group.
TEST(Groups, ClusterJobsOfEachRankCountAreAGroupOfTheirOwn)
{
    std::string reports, last;
    nlohmann::json summary;
    for (int k = 0; k < summary_figure_count; ++k) summary[summary_figure_keys[k]] = 100.0 + k;
    nlohmann::json document = {
        {"schema", "whetstone-results"},
        {"schema_version", 1},
        {"context", {{"date", "2026-12-13T21:15:03+00:00"}, {"cpu_line", " CPU X, 2096 MHz"}}},
        {"settings", {{"target_seconds", 0.5}, {"ranks", 1}}},
        {"runs",
         {{{"index", 1},
           {"mwips", 102.0},
           {"summary", summary},
           {"self_check", {{"pass", true}}}}}}};
    std::vector<std::string> documents;
    for (int ranks : {1, 2, 4, 8, 2}) {
        ReportText text;
        text.notes = {" Non-standard target time: 0.5 seconds per run, not 10",
                      " Ranks: " + std::to_string(ranks) + ", total 1000.0 MWIPS, median 500.0, " +
                          "spread 0.010; hosts vm (" + std::to_string(ranks) + ")"};
        reports += crlf(text.text());
        document["settings"]["ranks"] = ranks;
        documents.push_back(document.dump());
    }
    std::vector<StoredReport> from_reports = read_back(reports, "cluster.txt").reports;
    ASSERT_EQ(from_reports.size(), 5u);
    std::vector<StoredReport> from_json;
    for (const std::string& text : documents) {
        const ReadBack back = read_back(text, "cluster.json");
        ASSERT_EQ(back.reports.size(), 1u) << back.warning_text();
        from_json.push_back(back.reports[0]);
    }
    for (const auto* reports_read : {&from_reports, &from_json}) {
        const std::vector<ReportGroup> groups = group_reports(*reports_read, GroupBy::file);
        ASSERT_EQ(groups.size(), 4u);
        const std::string file = reports_read == &from_reports ? "cluster.txt" : "cluster.json";
        EXPECT_EQ(groups[0].name, file + " [target 0.5 s, 1 rank]");
        EXPECT_EQ(groups[1].name, file + " [target 0.5 s, 2 ranks]");
        EXPECT_EQ(groups[1].members, (std::vector<size_t>{1, 4}));
        EXPECT_EQ(groups[2].name, file + " [target 0.5 s, 4 ranks]");
        EXPECT_EQ(groups[3].name, file + " [target 0.5 s, 8 ranks]");
    }
}

TEST(Groups, ComparisonToTheBaselineAndTheOverallMean)
{
    // Group "fast" is 1.1 times "base" in every figure but the first, which
    // is 0.9 times. Eight runs a side, so that the first figure, one of the
    // ten whose p-values are Holm-adjusted, still comes out clear.
    std::vector<StoredReport> reports;
    const double wiggle[] = {0.998, 1.001, 1.0, 0.999, 1.002, 0.9985, 1.0015, 1.0005};
    for (double w : wiggle) reports.push_back(report("base", "", "", "", w));
    for (double w : wiggle) {
        StoredReport r = report("fast", "", "", "", 1.1 * w);
        r.figures[0] = (100 * 0.9) * w;
        reports.push_back(r);
    }
    const GroupComparison c =
        compare_groups(reports, group_reports(reports, GroupBy::file), 1, 1.0);
    EXPECT_EQ(c.baseline, 1u);
    EXPECT_EQ(c.primary_figure, mwips_figure);
    const SampleComparison& first = c.figures[0].versus[0];
    EXPECT_NEAR(first.ratio.ratio, 1 / 0.9, 1e-12);  // base over fast
    EXPECT_EQ(first.verdict, Verdict::faster);
    // Exact p of two groups of 8 wholly apart, 2 / C(16, 8); Holm over ten
    // equal p-values multiplies each by 10.
    EXPECT_NEAR(first.test.p, 2.0 / 12870, 1e-15);
    EXPECT_NEAR(first.p_adjusted, 20.0 / 12870, 1e-15);
    const SampleComparison& mwips = c.figures[mwips_figure].versus[0];
    EXPECT_EQ(mwips.verdict, Verdict::slower);
    EXPECT_TRUE(std::isnan(mwips.p_adjusted));  // the primary figure, judged on its own p
    EXPECT_DOUBLE_EQ(c.figures[mwips_figure].medians[1].median,
                     (100 + 10 * mwips_figure) * 1.1 * (1.0 + 1.0005) / 2);
    EXPECT_EQ(c.figures[mwips_figure].medians[0].count, 8);
    // Overall: the eight loops only (figures 3 to 10), all 1.1 times.
    EXPECT_NEAR(c.overall[0].ratio.ratio, 1 / 1.1, 1e-12);
    EXPECT_TRUE(c.overall[0].ratio.has_interval);
    EXPECT_LT(c.overall[0].ratio.high, 1);

    // Five runs a side: 2 / C(10, 5) = 0.0079 alone would be clear, but not
    // once adjusted for ten figures; the primary figure still is.
    std::vector<StoredReport> five(reports.begin(), reports.begin() + 5);
    five.insert(five.end(), reports.begin() + 8, reports.begin() + 13);
    const GroupComparison small = compare_groups(five, group_reports(five, GroupBy::file), 1, 1.0);
    EXPECT_EQ(small.figures[0].versus[0].verdict, Verdict::no_clear_difference);
    EXPECT_EQ(small.figures[mwips_figure].versus[0].verdict, Verdict::slower);
    // With --figure fps chosen as the primary figure, MWIPS joins the family.
    const GroupComparison by_first =
        compare_groups(five, group_reports(five, GroupBy::file), 1, 1.0, 0);
    EXPECT_EQ(by_first.figures[0].versus[0].verdict, Verdict::faster);
    EXPECT_EQ(by_first.figures[mwips_figure].versus[0].verdict, Verdict::no_clear_difference);
}

TEST(Groups, PrintedStepOfAFigure)
{
    StoredReport text = report("Whets.txt", "", "", "");
    text.line = 3;
    text.figure_texts[0] = "   19.1";
    text.figure_texts[1] = "  812.345";
    text.figure_texts[2] = "    812";
    text.figure_texts[3] = "";
    EXPECT_DOUBLE_EQ(figure_resolution(text, 0), 0.1);
    EXPECT_DOUBLE_EQ(figure_resolution(text, 1), 0.001);
    EXPECT_EQ(figure_resolution(text, 2), 1);
    EXPECT_EQ(figure_resolution(text, 3), 0);
    StoredReport json = text;
    json.line = 0;
    json.run_index = 1;
    EXPECT_EQ(figure_resolution(json, 0), 0);

    // Three copies of a report against three, Cos 19.1 against 19.3: the
    // printed step is no obstacle, but 3 against 3 can only reach p = 0.1.
    const SampleComparison tied = compare_samples({19.1, 19.1, 19.1}, {19.3, 19.3, 19.3}, 1, 0.1);
    EXPECT_NEAR(tied.test.p, 0.1, 1e-15);
    EXPECT_TRUE(tied.test.exact);
    EXPECT_EQ(tied.verdict, Verdict::no_clear_difference);
    // Full-precision values against printed ones are rounded to the step
    // first: 19.14 is 19.1, and a difference below the step is none.
    const SampleComparison below = compare_samples(
        {19.1, 19.1, 19.1, 19.1, 19.1, 19.1}, {19.14, 19.12, 19.13, 19.11, 19.14, 19.13}, 0, 0.1);
    EXPECT_EQ(below.verdict, Verdict::no_clear_difference);
    EXPECT_EQ(below.test.p, 1);
    const SampleComparison step = compare_samples({19.1, 19.1, 19.1, 19.1, 19.1, 19.1},
                                                  {19.3, 19.3, 19.3, 19.3, 19.3, 19.3}, 1, 0.1);
    EXPECT_EQ(step.verdict, Verdict::faster);  // 2 / C(12, 6) = 0.0022
}

}  // namespace

namespace {

// `runs` reports of one aarch64 machine, each with its own clock figure (an
// estimate that varies from run to run), the figures scaled by `scale`.
std::string arm_reports(int runs, double scale, int first_mhz)
{
    std::string text;
    for (int r = 0; r < runs; ++r) {
        ReportText report;
        char figures[160];
        const double f = scale * (1 + 0.001 * r);
        std::snprintf(figures, sizeof figures,
                      "%7.0f%7.0f%7.0f%7.0f%7.0f%7.0f%7.1f%7.1f%7.0f%7.0f%7.0f", 1147 * f,
                      12651 * f, 3672 * f, 1645 * f, 1214 * f, 755 * f, 97.6 * f, 53.2 * f,
                      3899 * f, 5267 * f, 789 * f);
        report.figures = figures;
        std::string one = report.text();
        const std::string x86 =
            " CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21, 2096 MHz";
        one.replace(one.find(x86), x86.size(),
                    " CPU ARM, Features Code 0119FFFF, Model Code 410FD4F1, " +
                        std::to_string(first_mhz + 3 * r) + " MHz (timed additions)");
        text += crlf(one);
    }
    return text;
}

}  // namespace

// Five runs against five of an aarch64 machine whose clock figure varies:
// one machine, two groups of five, and the slower side judged slower.
TEST(Groups, ArmRunsWhoseClockVariesAreOneMachine)
{
    std::vector<StoredReport> reports = read_back(arm_reports(5, 1.0, 2005), "a.txt").reports;
    for (StoredReport& report : read_back(arm_reports(5, 0.87, 2008), "b.txt").reports)
        reports.push_back(std::move(report));
    ASSERT_EQ(reports.size(), 10u);
    ASSERT_TRUE(reports[0].cpu);
    EXPECT_EQ(reports[0].cpu->clock_source, ClockSource::timed_additions);
    EXPECT_EQ(reports[0].cpu->mhz, 2005u);
    EXPECT_EQ(machine_identity(reports[9]), "CPU ARM, Features Code 0119FFFF, Model Code 410FD4F1");
    EXPECT_EQ(machine_label(reports[0]), "ARM 410FD4F1 2005 MHz (timed additions), Linux 6.18");
    const std::vector<ReportGroup> groups = group_reports(reports, GroupBy::file);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].members.size(), 5u);
    EXPECT_EQ(groups[1].members.size(), 5u);
    // By machine: one machine, so one group of all ten.
    EXPECT_EQ(group_reports(reports, GroupBy::machine).size(), 1u);
    const GroupComparison comparison = compare_groups(reports, groups, 0, default_threshold_pct);
    EXPECT_EQ(comparison.figures[mwips_figure].versus[1].verdict, Verdict::slower);
}

namespace {

nlohmann::json arm_document(int mhz, const char* extended_precision)
{
    nlohmann::json summary;
    for (int k = 0; k < summary_figure_count; ++k) summary[summary_figure_keys[k]] = 100.0 + k;
    nlohmann::json document = {
        {"schema", "whetstone-results"},
        {"schema_version", 1},
        {"program",
         {{"compiler", "GNU 12.2.0"}, {"flags", "-O3"}, {"target", "aarch64-linux-gnu"}}},
        {"context",
         {{"cpu_line", " CPU ARM, Features Code 0119FFFF, Model Code 410FD4F1, " +
                           std::to_string(mhz) + " MHz (timed additions)"},
          {"cpu",
           {{"vendor", "ARM"},
            {"features_code", "0119FFFF"},
            {"model_code", "410FD4F1"},
            {"mhz", mhz},
            {"clock_source", "timed additions"}}}}},
        {"runs", {{{"index", 1}, {"summary", summary}, {"self_check", {{"pass", true}}}}}}};
    if (*extended_precision) document["program"]["extended_precision"] = extended_precision;
    return document;
}

}  // namespace

// A JSON document's processor comes from its context's "cpu", not from its
// line: the two agree on one machine whatever the clock, and the line alone
// is used where the document has no "cpu".
TEST(Groups, JsonProcessorFromTheContextsFields)
{
    nlohmann::json differing = arm_document(2011, "x87");
    differing["context"]["cpu_line"] = " CPU something else entirely";
    nlohmann::json line_only = arm_document(1999, "x87");
    line_only["context"].erase("cpu");
    std::vector<StoredReport> reports;
    for (const nlohmann::json& document : {arm_document(2005, "x87"), differing, line_only})
        for (StoredReport& report : read_back(document.dump(), "arm.json").reports)
            reports.push_back(std::move(report));
    ASSERT_EQ(reports.size(), 3u);
    for (const StoredReport& report : reports) {
        ASSERT_TRUE(report.cpu);
        EXPECT_EQ(report.cpu->form, CpuLineForm::identified);
        EXPECT_EQ(report.cpu->clock_source, ClockSource::timed_additions);
        EXPECT_EQ(machine_identity(report), "CPU ARM, Features Code 0119FFFF, Model Code 410FD4F1");
    }
    EXPECT_EQ(reports[1].cpu->mhz, 2011u);
    EXPECT_EQ(reports[2].cpu->mhz, 1999u);
    EXPECT_EQ(group_reports(reports, GroupBy::file).size(), 1u);
}

// Builds alike in compiler, flags and target that compute N5 and N8
// differently (the x87, or double-double arithmetic) are never pooled; a
// document that does not say is a build of its own.
TEST(Groups, BuildsOfEachExtendedPrecisionAreKeptApart)
{
    std::vector<StoredReport> reports;
    for (const char* extended : {"x87", "double-double", "x87", "double-double", ""})
        for (StoredReport& report :
             read_back(arm_document(2005, extended).dump(), "runs.json").reports)
            reports.push_back(std::move(report));
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0].build.extended_precision, "x87");
    EXPECT_EQ(build_text(reports[1].build), "GNU 12.2.0, -O3, aarch64-linux-gnu, double-double");
    const std::vector<ReportGroup> groups = group_reports(reports, GroupBy::file);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].members, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(groups[1].members, (std::vector<size_t>{1, 3}));
    EXPECT_EQ(groups[0].name, "runs.json [GNU 12.2.0, -O3, aarch64-linux-gnu, x87]");
    EXPECT_EQ(groups[2].name, "runs.json [GNU 12.2.0, -O3, aarch64-linux-gnu]");
}
