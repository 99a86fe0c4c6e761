// libFuzzer target: any bytes as a results file, read as Whets.txt text, as
// a JSON document or as compare's HTML page, then written as the table, the CSV and the chart. Any
// crash, hang or sanitizer report is a failure.
#include "compare/comparison_table.h"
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
    return 0;
}
