/*
 * Builds the `compare` subcommand: its help, its options and the checks that refuse bad values
 * during the parse. Each option writes into the caller's CompareOptions, either through a bound
 * field or through a lambda that converts the text, so that record has to outlive the parse. CLI11
 * runs an option's check before its callback, and the callbacks here repeat a conversion their
 * check has already seen succeed. No results file is opened at this stage.
 */
#include "compare_options.h"
#include "validators.h"
#include "compare/comparison_table.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace whetstone {

namespace {

// Printed after the options in the help, with line breaks set by hand inside the 80 columns of
// help_format.h. The text states rules that the comparison itself carries out, so a change to a
// verdict, a limit or an exit status has to be made here too. The advice on run counts follows
// from the exact two-sided test: 3 runs against 3 can be ranked in 20 ways, so the smallest p is
// 2/20 = 0.1, while 5 against 5 gives 2/252, about 0.008.
const char compare_examples[] =
    "Examples:\n"
    "  whetstone compare Whets.txt     every report of Whets.txt, with ratios to\n"
    "                                  the first\n"
    "  whetstone compare a/Whets.txt b/Whets.txt run.json --baseline 2\n"
    "  whetstone compare Whets.txt --csv > table.csv\n"
    "  whetstone compare Whets.txt --plot chart.svg\n"
    "  whetstone compare a.json b.json --group-by label --html report.html\n"
    "  whetstone compare Whets.txt --figures all\n"
    "                                  every summary figure (wider than 120 columns)\n"
    "  whetstone compare - < Whets.txt\n"
    "                                  the reports on standard input\n"
    "  whetstone compare old.json new.json --fail-if-slower 5\n"
    "                                  10 runs a side (--repeat 10): medians, ratios,\n"
    "                                  p-values; exit 4 when new is 5 % slower\n"
    "  whetstone compare *.json --group-by label --markdown\n"
    "\n"
    "With several runs in a group (a JSON document of repeated runs, a Whets.txt\n"
    "of several reports) each figure's median is shown with its 95 % interval, and\n"
    "each group against the baseline with the ratio of the medians, its 95 %\n"
    "bootstrap interval, the Mann-Whitney U p-value and a verdict: faster, slower,\n"
    "within PCT % (a clear change below --threshold) or no clear difference (the\n"
    "interval holds 1, p >= 0.05, or the medians differ by less than the step the\n"
    "reports print their figures to). The p-value is exact, ties included, up to\n"
    "about 50 runs a side. MWIPS (or the --figure chosen) is judged on its own p;\n"
    "the other ten figures, Holm-adjusted as one family, only where it differs;\n"
    "5 % of identical groups at most are called faster or slower, for each group\n"
    "against the baseline. A test needs 3 runs a side; 3 against 3 can never reach\n"
    "p < 0.05, so use 5 or more. Runs of different machines, target times,\n"
    "threads, ranks or builds are never pooled in one group: they are kept apart\n"
    "and said so. With a single group, or no group of 3 runs, the table of reports\n"
    "is shown instead, a row per run. The same run read twice (same date, figures\n"
    "and machine) counts once.\n"
    "--fail-if-slower fails only where the runs are clearly slower and the\n"
    "interval lies wholly below its limit (--threshold plays no part); a group it\n"
    "cannot judge (one group, too few runs, a missing value) gives a line on\n"
    "standard error and status 5.\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read or written (or held no\n"
    "report; with --baseline or --fail-if-slower nothing is compared then); 2 a\n"
    "usage error; 3 --fail-if-slower: a run of a group failed its self-check; 4\n"
    "--fail-if-slower found a slowdown; 5 --fail-if-slower could not judge a group\n"
    "(never a pass). 1 comes first, then 3, 4 and 5.\n";

std::string check_group_by(const std::string& text)
{
    // Scratch space for the lookup's output parameter; here just its success counts. The
    // --group-by callback looks the name up again to fill the real field.
    GroupBy group_by;
    return group_by_from_name(text, group_by) ? "" : text + " is not file, label or machine";
}

std::string check_one_figure(const std::string& text)
{
    // The second argument is the same `false` the --figure callback passes, so text accepted here
    // converts the same way there.
    const Outcome<std::vector<int>> figures = table_figures_from_names(text, false);
    if (!figures) return figures.failure().message;
    // A list such as "mwips,vax_mips" converts well but holds two figures, and is refused here.
    // Exactly one element is what lets the --figure callback take front().
    return figures->size() == 1 ? "" : text + " is not one figure";
}

std::string check_figure_list(const std::string& text)
{
    // CLI11 takes an empty answer as accepted and other text as the reason for refusal, so the
    // conversion's own message reaches the user unchanged.
    const Outcome<std::vector<int>> figures = table_figures_from_names(text);
    return figures ? "" : figures.failure().message;
}

}  // namespace

CLI::App* add_compare_command(CLI::App& app, CompareOptions& options)
{
    CLI::App* compare = app.add_subcommand(
        "compare",
        "Compare stored reports (Whets.txt or --json files) side by side, with ratios to a "
        "baseline and, for repeated runs, whether a difference is real: a table, CSV, "
        "Markdown or an SVG chart");
    compare->footer(compare_examples);
    compare
        ->add_option("FILE", options.files,
                     "Results files to read, - for standard input; none is ever changed")
        ->type_name("");
    // K is held to a range that fits a 32-bit int. Whether there are that many reports can't be
    // known yet, because the files have not been read.
    compare
        ->add_option("--baseline", options.baseline,
                     "The report, counted from 1 over all files, that the ratios are taken to; "
                     "the group when groups are compared (default 1)")
        ->type_name("K")
        ->transform(whole_number(1, 999999999, "a report number from 1 up", "REPORT"));
    compare->add_flag("--csv", options.csv, "Print the table of reports as CSV");
    compare
        ->add_option_function<std::string>(
            "--figures",
            [&options](const std::string& list) {
                // Dereferenced without a test because check_figure_list made the same call on the
                // same text first. Dropping that check would leave a failed Outcome to be
                // dereferenced here.
                options.figures = *table_figures_from_names(list);
            },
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
    compare
        ->add_option("--html", options.html_file,
                     "Also write the comparison as one self-contained HTML page, FILE.html (- for "
                     "standard output), which opens from disk and which compare reads back")
        ->type_name("FILE.html")
        ->check(validator(check_file_name, "FILE"));
    // excludes() finds --csv by its name among the options added so far and throws if it is not
    // there, so this stays below the --csv flag. The exclusion works both ways, whichever flag is
    // typed first.
    compare
        ->add_flag("--markdown", options.markdown, "Print the table as GitHub-flavoured Markdown")
        ->excludes("--csv");
    // The lookup's result is ignored in the callback, since check_group_by has refused unknown
    // names by then.
    compare
        ->add_option_function<std::string>(
            "--group-by",
            [&options](const std::string& name) { group_by_from_name(name, options.group_by); },
            "What makes a group of runs: file (default), label (the runs' --label, else the "
            "file) or machine (the processor line without its clock); runs of different "
            "machines, settings or builds are never pooled in one group")
        ->type_name("KIND")
        ->check(validator(check_group_by, "KIND"));
    // Only the clash with the chart can be settled from the command line. Whether there are two
    // groups and whether their runs alternate depends on the files' contents. --plot has to be
    // added before this line for the lookup by name.
    compare
        ->add_flag("--paired", options.paired,
                   "Two groups whose runs were interleaved by hand (A, B, A, B, ...): pair the "
                   "runs by time and judge each figure pair by pair (Wilcoxon signed-rank, "
                   "Hodges-Lehmann ratio), as whetstone ab does; refused when the runs do not "
                   "alternate")
        ->excludes("--plot");
    percentage_option(
        *compare, "--threshold", options.threshold_pct,
        "A clear change smaller than PCT per cent reads \"within PCT %\" (default 1)");
    percentage_option(*compare, "--fail-if-slower", options.fail_if_slower_pct,
                      "Exit 4 when a group is clearly slower than the baseline by more than PCT "
                      "per cent even at the upper bound of the ratio's 95 % interval; exit 3 "
                      "when a run's self-check failed, 5 when a group cannot be judged; the "
                      "reason is one line on standard error");
    // needs() also looks its option up by name, so --fail-if-slower has to be added above.
    compare
        ->add_option_function<std::string>(
            "--figure",
            [&options](const std::string& name) {
                // front() relies on check_one_figure having found exactly one element.
                options.gate_figure = table_figures_from_names(name, false)->front();
            },
            "The figure --fail-if-slower tests, a name as --figures takes (default mwips)")
        ->type_name("NAME")
        ->check(validator(check_one_figure, "NAME"))
        ->needs("--fail-if-slower");
    // `app` owns the subcommand; the pointer is good for as long as `app` lives.
    return compare;
}

}  // namespace whetstone
