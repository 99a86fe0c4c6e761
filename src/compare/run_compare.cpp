#include "run_compare.h"
#include "comparison_table.h"
#include "read_results.h"
#include "svg_chart.h"
#include "../output/atomic_file.h"
#include "../platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

void print_warning(const ReadWarning& warning)
{
    const std::string where =
        warning.line > 0 ? warning.file + ":" + std::to_string(warning.line) : warning.file;
    std::fprintf(stderr, "whetstone compare: %s: %s\n", printable(where, 4096).c_str(),
                 warning.message.c_str());
}

// What the comparison keeps of a report: the lines it shows nothing of go.
void keep_shown_parts(StoredReport& report)
{
    report.self_check_lines.clear();
    report.self_check_lines.shrink_to_fit();
    report.memory_line.clear();
    report.memory_line.shrink_to_fit();
}

}  // namespace

int run_compare(const CompareOptions& options)
{
    if (!options.plot_file.empty() && !is_standard_output_name(options.plot_file)) {
        for (const std::string& file : options.files) {
            if (file != "-" && same_file(file, options.plot_file)) {
                std::fprintf(stderr,
                             "whetstone compare: --plot %s would overwrite a file being compared "
                             "(see whetstone compare --help)\n",
                             options.plot_file.c_str());
                return 2;
            }
        }
    }

    // A chart on standard output stands there alone; the table goes to
    // standard error.
    if (is_standard_output_name(options.plot_file)) divert_standard_output(false);

    const auto standard_inputs = std::count(options.files.begin(), options.files.end(), "-");
    if (standard_inputs > 1) {
        std::fprintf(stderr, "whetstone compare: - (standard input) can be read only once (see "
                             "whetstone compare --help)\n");
        return 2;
    }
    if (standard_inputs > 0) standard_input_as_bytes();

    std::vector<StoredReport> reports;
    int status = 0;
    for (const std::string& file : options.files) {
        const std::string failure = read_results_file(
            file,
            [&reports](StoredReport&& report) {
                keep_shown_parts(report);
                reports.push_back(std::move(report));
            },
            print_warning);
        if (!failure.empty()) {
            std::fprintf(stderr, "whetstone compare: cannot read %s: %s\n", file.c_str(),
                         failure.c_str());
            status = 1;
        }
    }
    if (reports.empty()) {
        std::fprintf(stderr, "whetstone compare: no report to compare\n");
        return 1;
    }
    if (static_cast<size_t>(options.baseline) > reports.size()) {
        std::fprintf(stderr,
                     "whetstone compare: --baseline %d: there %s only %zu report%s (see "
                     "whetstone compare --help)\n",
                     options.baseline, reports.size() == 1 ? "is" : "are", reports.size(),
                     reports.size() == 1 ? "" : "s");
        return 2;
    }
    const size_t baseline = static_cast<size_t>(options.baseline) - 1;

    if (options.csv) {
        write_comparison_csv(std::cout, reports, baseline);
    } else {
        write_comparison_table(std::cout, reports, baseline,
                               options.figures.empty() ? default_table_figures : options.figures);
    }
    std::cout.flush();
    if (!std::cout) {
        std::fprintf(stderr, "whetstone compare: cannot write the table to standard output\n");
        status = 1;
    }
    if (!options.plot_file.empty()) {
        std::ostringstream svg;
        const size_t drawn = write_svg_chart(svg, reports, baseline);
        if (drawn < reports.size())
            std::fprintf(stderr, "whetstone compare: the chart shows the first %zu of %zu reports\n",
                         drawn, reports.size());
        std::string problem;
        if (!write_file_whole(options.plot_file, svg.str(), problem)) {
            std::fprintf(stderr, "whetstone compare: cannot write %s: %s\n",
                         options.plot_file.c_str(), problem.c_str());
            status = 1;
        }
    }
    return status;
}
