#include "compare_options.h"
#include "validators.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

namespace {

const char compare_examples[] =
    "Examples:\n"
    "  whetstone compare Whets.txt                    every report of Whets.txt, with ratios to "
    "the first\n"
    "  whetstone compare a/Whets.txt b/Whets.txt run.json --baseline 2\n"
    "  whetstone compare Whets.txt --csv > table.csv\n"
    "  whetstone compare Whets.txt --plot chart.svg\n";

std::string check_report_number(const std::string& text)
{
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits || std::atoi(text.c_str()) < 1) return text + " is not a report number from 1 up";
    return std::string();
}

}  // namespace

CLI::App* add_compare_command(CLI::App& app, CompareOptions& options)
{
    CLI::App* compare = app.add_subcommand(
        "compare",
        "Compare stored reports (Whets.txt or --json files) side by side, with ratios to a "
        "baseline: a table, CSV or an SVG chart; see whetstone compare --help");
    compare->footer(compare_examples);
    compare->add_option("FILE", options.files, "Results files to read; none is ever changed")
        ->required();
    compare
        ->add_option("--baseline", options.baseline,
                     "The report, counted from 1 over all files, that the ratios are taken to "
                     "(default 1)")
        ->type_name("K")
        ->check(validator(check_report_number, "REPORT"));
    compare->add_flag("--csv", options.csv, "Print the table as CSV");
    compare
        ->add_option("--plot", options.plot_file,
                     "Also draw the figures as ratios to the baseline in an SVG chart, FILE.svg")
        ->type_name("FILE.svg")
        ->check(validator(check_file_name, "FILE"));
    return compare;
}
