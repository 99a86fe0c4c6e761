#include "compare_options.h"
#include "validators.h"
#include "../compare/comparison_table.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

namespace {

const char compare_examples[] =
    "Examples:\n"
    "  whetstone compare Whets.txt                    every report of Whets.txt, with ratios to "
    "the first\n"
    "  whetstone compare a/Whets.txt b/Whets.txt run.json --baseline 2\n"
    "  whetstone compare Whets.txt --csv > table.csv\n"
    "  whetstone compare Whets.txt --plot chart.svg\n"
    "  whetstone compare Whets.txt --figures all      every summary figure (wider than 120 "
    "columns)\n"
    "  type Whets.txt | whetstone compare -            a report from standard input\n";

std::string check_figure_list(const std::string& text)
{
    std::vector<int> figures;
    return table_figures_from_names(text, figures);
}

}  // namespace

CLI::App* add_compare_command(CLI::App& app, CompareOptions& options)
{
    CLI::App* compare = app.add_subcommand(
        "compare",
        "Compare stored reports (Whets.txt or --json files) side by side, with ratios to a "
        "baseline: a table, CSV or an SVG chart; see whetstone compare --help");
    compare->footer(compare_examples);
    compare
        ->add_option("FILE", options.files,
                     "Results files to read, - for standard input; none is ever changed")
        ->required();
    compare
        ->add_option("--baseline", options.baseline,
                     "The report, counted from 1 over all files, that the ratios are taken to "
                     "(default 1)")
        ->type_name("K")
        ->transform(whole_number(1, 999999999, "a report number from 1 up", "REPORT"));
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
                     "Also draw the figures as ratios to the baseline in an SVG chart, FILE.svg "
                     "(- for standard output)")
        ->type_name("FILE.svg")
        ->check(validator(check_file_name, "FILE"));
    return compare;
}
