// libFuzzer target: any bytes as a results file, read as Whets.txt text, as
// a JSON document or as compare's HTML page, then written as the table, the
// CSV and the chart; its repeated runs dropped, its runs grouped by label
// and, when that makes groups, compared, written as the groups' table and
// Markdown and gated. Any
// crash, hang or sanitizer report is a failure.
#include "compare/comparison_table.h"
#include "compare/group_table.h"
#include "compare/identical_runs.h"
#include "compare/read_results.h"
#include "compare/report_parser.h"
#include "compare/svg_chart.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace whetstone;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<StoredReport> reports;
    size_t warnings = 0;
    std::istringstream in(bytes);
    read_results_stream(
        in, "fuzz.txt",
        [&reports](StoredReport&& report) {
            if (reports.size() < 64) reports.push_back(std::move(report));
        },
        [&warnings](const ReadWarning&) { ++warnings; });

    // The figures line alone, as the parser meets it.
    double figures[summary_figure_count];
    std::string texts[summary_figure_count];
    parse_figures_line(bytes.substr(0, bytes.find('\n')), figures, texts);

    if (reports.empty()) return 0;
    const size_t baseline = size > 0 ? data[0] % reports.size() : 0;
    std::ostringstream out;
    write_comparison_table(out, reports, baseline);
    write_comparison_csv(out, reports, baseline);
    write_svg_chart(out, reports, baseline);

    drop_repeated_runs(reports);
    std::vector<ReportGroup> groups = group_reports(reports, GroupBy::label);
    if (groups.size() < 2 || reports.size() > 16) return 0;
    const GroupComparison compared = compare_groups(reports, std::move(groups), 0, 1.0);
    write_group_table(out, reports, compared, {2, 0, 1}, GroupBy::label);
    write_group_markdown(out, reports, compared, {2}, GroupBy::label);
    for (size_t g = 1; g < compared.groups.size(); ++g)
        slowdown_gate(compared.figures[mwips_figure].versus[g], 5, "MWIPS");
    return 0;
}
