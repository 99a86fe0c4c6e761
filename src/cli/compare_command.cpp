/*
 * Registers a subcommand that sets stored benchmark reports side by side, and carries it out.
 * Parsing the command line fills one options object through references bound at registration; the
 * run then reads that object without changing it. Reports from the input files are gathered in
 * order into one vector, whose positions give the numbers that the baseline option refers to. That
 * vector feeds the table or CSV on standard output and, if asked for, an SVG chart written to its
 * own file.
 */
#include "compare_command.h"
#include "options.h"
#include "../compare/comparison_table.h"
#include "../compare/read_results.h"
#include "../compare/svg_chart.h"
#include "../platform/platform.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <system_error>

namespace {

const char compare_examples[] =
    "Examples:\n"
    "  whetstone compare Whets.txt                    every report of Whets.txt, with ratios to the first\n"
    "  whetstone compare a/Whets.txt b/Whets.txt run.json --baseline 2\n"
    "  whetstone compare Whets.txt --csv > table.csv\n"
    "  whetstone compare Whets.txt --plot chart.svg\n"
    "  whetstone compare Whets.txt --figures all      every summary figure (wider than 120 columns)\n"
    "  type Whets.txt | whetstone compare -            a report from standard input\n";

// An empty return means the text is accepted; otherwise the return is the error message. Only
// digits pass, so a sign or a space is refused, and "007" counts as 7.
std::string check_report_number(const std::string& text)
{
    // At most nine digits: the largest, 999999999, still fits a 32-bit int, so the atoi below
    // cannot overflow.
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits || std::atoi(text.c_str()) < 1) return text + " is not a report number from 1 up";
    return std::string();
}

std::string check_chart_name(const std::string& text)
{
    return text.empty() ? "the file name is empty" : "";
}

std::string check_figure_list(const std::string& text)
{
    // The parsed list is thrown away, as only the error text matters here; the option's callback
    // parses the names again into the options.
    std::vector<int> figures;
    return table_figures_from_names(text, figures);
}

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
    // clear() alone would keep the allocated capacity, and every report stays in memory until the
    // output is written, so shrink_to_fit asks for it back.
    report.self_check_lines.clear();
    report.self_check_lines.shrink_to_fit();
    report.memory_line.clear();
    report.memory_line.shrink_to_fit();
}

// The chart goes to a temporary file beside FILE, renamed over it once whole.
bool write_chart(const std::string& path, const std::string& svg)
{
    namespace fs = std::filesystem;
    std::random_device random;
    // Being in the same directory keeps the rename within one file system, and the random suffix
    // makes it unlikely that two runs pick the same name.
    const std::string temporary = path + ".tmp-" + std::to_string(random());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << svg;
        // Closing flushes the buffer, so a late failure such as a full disk shows in the stream's
        // state before the rename can replace the old chart.
        out.close();
        if (!out) {
            // Taken before the removal below, which may change errno. Zero means no cause was
            // recorded, and the message falls back to "write error".
            const int error = errno;
            std::error_code ignored;
            fs::remove(temporary, ignored);
            std::fprintf(stderr, "whetstone compare: cannot write %s: %s\n", path.c_str(),
                         error ? std::strerror(error) : "write error");
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error && fs::is_regular_file(path)) {
        // Where renaming does not replace an existing file (Windows' C
        // library), the old chart goes first.
        std::error_code ignored;
        fs::remove(path, ignored);
        error.clear();
        fs::rename(temporary, path, error);
    }
    if (error) {
        // A separate code, so that the cleanup does not overwrite the rename's error, which is
        // printed next.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        std::fprintf(stderr, "whetstone compare: cannot write %s: %s\n", path.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

// The options are bound by reference and written during parsing, so the object must outlive the
// parse. The returned subcommand belongs to the app.
CLI::App* add_compare_command(CLI::App& app, CompareOptions& options)
{
    CLI::App* compare = app.add_subcommand(
        "compare",
        "Compare stored reports (Whets.txt or --json files) side by side, with ratios to a "
        "baseline: a table, CSV or an SVG chart; see whetstone compare --help");
    compare->footer(compare_examples);
    compare->add_option("FILE", options.files,
                        "Results files to read, - for standard input; none is ever changed")
        ->required();
    compare
        ->add_option("--baseline", options.baseline,
                     "The report, counted from 1 over all files, that the ratios are taken to "
                     "(default 1)")
        ->type_name("K")
        ->check(validator(check_report_number, "REPORT"));
    compare->add_flag("--csv", options.csv, "Print the table as CSV");
    compare
        ->add_option_function<std::string>(
            "--figures",
            [&options](const std::string& list) { table_figures_from_names(list, options.figures); },
            "The figures the table shows, comma-separated, or all (default mwips,mflops_gmean,"
            "vax_mips; CSV and the chart show all)")
        ->type_name("LIST")
        ->check(validator(check_figure_list, "LIST"));
    compare
        ->add_option("--plot", options.plot_file,
                     "Also draw the figures as ratios to the baseline in an SVG chart, FILE.svg")
        ->type_name("FILE.svg")
        ->check(validator(check_chart_name, "FILE"));
    return compare;
}

// Returns 2 when the options conflict with each other or with the reports found, 1 when reading or
// writing fails or no report turns up, and 0 otherwise.
int run_compare(const CompareOptions& options)
{
    if (!options.plot_file.empty()) {
        for (const std::string& file : options.files) {
            if (same_file(file, options.plot_file)) {
                std::fprintf(stderr,
                             "whetstone compare: --plot %s would overwrite a file being compared "
                             "(see whetstone compare --help)\n",
                             options.plot_file.c_str());
                return 2;
            }
        }
    }

    // Standard input is used up by the first read, so a second "-" would find nothing left.
    const auto standard_inputs = std::count(options.files.begin(), options.files.end(), "-");
    if (standard_inputs > 1) {
        std::fprintf(stderr, "whetstone compare: - (standard input) can be read only once (see "
                             "whetstone compare --help)\n");
        return 2;
    }
    if (standard_inputs > 0) standard_input_as_bytes();

    std::vector<StoredReport> reports;
    int status = 0;
    // A file that fails sets the status but does not stop the loop, and reports it delivered
    // before failing are kept. Numbering runs on across files: if the first holds three reports
    // and the second two, report 4 is the first of the second file.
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
    // Checked only now because the number of reports is unknown until all files are read.
    if (static_cast<size_t>(options.baseline) > reports.size()) {
        std::fprintf(stderr,
                     "whetstone compare: --baseline %d: there %s only %zu report%s (see "
                     "whetstone compare --help)\n",
                     options.baseline, reports.size() == 1 ? "is" : "are", reports.size(),
                     reports.size() == 1 ? "" : "s");
        return 2;
    }
    // From counting from 1 to an index: --baseline 2 becomes 1. The option's validator refuses 0,
    // which would wrap round here.
    const size_t baseline = static_cast<size_t>(options.baseline) - 1;

    if (options.csv) {
        write_comparison_csv(std::cout, reports, baseline);
    } else {
        write_comparison_table(std::cout, reports, baseline,
                               options.figures.empty() ? default_table_figures : options.figures);
    }
    // Flushed before the test, so that errors still hidden in the buffer are seen. A failure here
    // does not prevent the chart from being drawn.
    std::cout.flush();
    if (!std::cout) {
        std::fprintf(stderr, "whetstone compare: cannot write the table to standard output\n");
        status = 1;
    }
    if (!options.plot_file.empty()) {
        std::ostringstream svg;
        // The chart is built whole in memory first. Drawing fewer reports than were read gives a
        // message but leaves the status alone.
        const size_t drawn = write_svg_chart(svg, reports, baseline);
        if (drawn < reports.size())
            std::fprintf(stderr, "whetstone compare: the chart shows the first %zu of %zu reports\n",
                         drawn, reports.size());
        if (!write_chart(options.plot_file, svg.str())) status = 1;
    }
    return status;
}
