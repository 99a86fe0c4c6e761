/*
 * Builds the `history` subcommand: its help, its options and the checks on their values. Values go
 * into the caller's HistoryOptions by reference, so the record has to outlive the parse. The three
 * format flags share the one field `format` and are kept apart by exclusions, while the other
 * callbacks convert text that a check has accepted just before. Reading the files and fitting the
 * levels happen later, from the filled record.
 */
#include "history_options.h"
#include "validators.h"
#include "compare/comparison_table.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <string>

namespace whetstone {

namespace {

// The help's closing part, wrapped by hand to stay inside 80 columns. Its exit statuses differ
// from compare's: there is no 3 here, as no self-check is tested. The figures it quotes (5 runs a
// level, 5 % false steps) describe the fitting done elsewhere and have to follow it when it
// changes.
const char history_examples[] =
    "Examples:\n"
    "  whetstone history Whets.txt     every machine's runs by date, their levels\n"
    "                                  and the steps between them\n"
    "  whetstone history nightly/*.json --order-by commit\n"
    "                                  ordered by the runs' --context commit=...\n"
    "  whetstone history Whets.txt --figure cos_mops --markdown\n"
    "  whetstone history Whets.txt --fail-if-step-down 2\n"
    "                                  exit 4 when the latest level is more than 2 %\n"
    "                                  below the one before\n"
    "\n"
    "Runs are kept apart in series as compare keeps groups apart: by machine,\n"
    "settings (target time, threads, ranks) and build. Each series is fitted with\n"
    "levels (at least 5 runs each) by an exact penalised least-squares partition\n"
    "of the logarithm of the figure, on a noise scale taken from successive\n"
    "differences; the penalty keeps a flat series of 50 to 500 runs from showing a\n"
    "false step more than 5 % of the time. A straight line that fits better than\n"
    "the levels is reported as a trend instead of a ladder of steps. Each step is\n"
    "given with its 95 % interval and the runs where it may have been. Runs whose\n"
    "verdict was estimate weigh half as much as valid runs (all alike when there\n"
    "is no valid run).\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read (or held no run); 2 a usage\n"
    "error; 4 --fail-if-step-down found a step down beyond its limit; 5 it could\n"
    "not judge a series (too few runs, named).\n";

std::string check_step_percentage(const std::string& text)
{
    // Text that is not a plain decimal becomes -1, which the range test then refuses, so one
    // message serves both cases: "0" and "99.5" pass, while "100" and "abc" are refused.
    const double value = is_plain_decimal(text) ? std::strtod(text.c_str(), nullptr) : -1;
    // 100 itself is shut out because a level can't lie more than 100 % below a positive one, so
    // such a gate could not fire.
    if (value < 0 || value >= 100)
        return text + " is not a percentage from 0 up to, not including, 100";
    return "";
}

std::string check_history_figure(const std::string& text)
{
    // Converted with the same arguments as in the --figure callback, so the two can't disagree
    // about a name.
    const Outcome<std::vector<int>> figures = table_figures_from_names(text, false);
    if (!figures) return figures.failure().message;
    // One figure is followed at a time: a list of two converts but is refused here, which is what
    // front() in the callback relies on.
    return figures->size() == 1 ? "" : text + " is not one figure";
}

std::string check_order_key(const std::string& text)
{
    // The key alone is wanted, not a pair: "commit" passes and "commit=1a2b" is refused for its
    // '='.
    if (text.empty() || text.find_first_of("=,\n\r\t") != std::string::npos)
        return text + " is not a context key";
    return "";
}

}  // namespace

CLI::App* add_history_command(CLI::App& app, HistoryOptions& options)
{
    CLI::App* history = app.add_subcommand(
        "history",
        "Every stored run of each machine and build in time order, with the steps where its "
        "speed changed (or its trend): a table, Markdown, CSV or JSON, and a gate for nightly "
        "jobs");
    history->footer(history_examples);
    history
        ->add_option("FILE", options.files,
                     "Results files to read (Whets.txt or --json documents), - for standard "
                     "input; none is ever changed")
        ->type_name("");
    history
        ->add_option_function<std::string>(
            "--figure",
            [&options](const std::string& name) {
                // Neither the Outcome nor the vector is tested, because check_history_figure has
                // seen this text give exactly one figure.
                options.figure = table_figures_from_names(name, false)->front();
            },
            "The figure followed, a name as compare's --figures takes (default mwips)")
        ->type_name("NAME")
        ->check(validator(check_history_figure, "NAME"));
    // The word "date" is reserved: the callback turns it into an empty order_by, the same value
    // that stands for ordering by dates, instead of looking for a context key of that name.
    history
        ->add_option_function<std::string>(
            "--order-by",
            [&options](const std::string& key) { options.order_by = key == "date" ? "" : key; },
            "Order each series by the runs' --context KEY=... (as numbers when every "
            "value is one) instead of their dates (date, the default); runs without it are "
            "left out")
        ->type_name("KEY")
        ->check(validator(check_order_key, "KEY"));
    // The callback runs when the flag is given, and its count argument is not needed. With none of
    // the three flags, `format` keeps the value it had in the caller's record.
    CLI::Option* markdown = history->add_flag_function(
        "--markdown", [&options](std::int64_t) { options.format = HistoryFormat::markdown; },
        "Print the tables as GitHub-flavoured Markdown");
    CLI::Option* csv = history->add_flag_function(
        "--csv", [&options](std::int64_t) { options.format = HistoryFormat::csv; },
        "Print one CSV table, a row per level of every series");
    CLI::Option* json = history->add_flag_function(
        "--json", [&options](std::int64_t) { options.format = HistoryFormat::json; },
        "Print the whole history as one JSON document");
    // Covers all three pairs, as CLI11 makes each exclusion mutual. Without them two flags would
    // both write `format` and one would be lost without a word. A fourth format needs excluding
    // against each of these.
    markdown->excludes(csv)->excludes(json);
    csv->excludes(json);
    history
        ->add_option_function<std::string>(
            "--fail-if-step-down",
            [&options](const std::string& text) {
                // strtod needs no error handling here: check_step_percentage has already accepted
                // the text as a plain decimal from 0 to below 100.
                options.fail_if_step_down_pct = std::strtod(text.c_str(), nullptr);
            },
            "Exit 4 when a series' latest level is below the one before by more than PCT per "
            "cent even at the upper bound of the step's 95 % interval (a trend: its change "
            "over the series); exit 5 when a series cannot be judged; one line a series on "
            "standard error")
        ->type_name("PCT")
        ->check(validator(check_step_percentage, "PCT"));
    history
        ->add_option("--html", options.html_file,
                     "Also write the history as one self-contained HTML page, FILE.html (- for "
                     "standard output, in place of the table): each series' levels and a chart "
                     "of its runs with the steps")
        ->type_name("FILE.html")
        ->check(validator(check_file_name, "FILE"));
    return history;
}

}  // namespace whetstone
