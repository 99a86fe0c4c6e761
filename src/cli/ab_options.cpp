/*
 * Declares the `ab` subcommand on a CLI11 app and ties its options to the fields of AbOptions.
 * Parsing runs an option's checks before its callback, so the callbacks convert text already
 * accepted without testing it again. The defaults quoted in the help are plain text that nothing
 * here sets, so they must be kept in step with the initial values of AbOptions.
 */
#include "ab_options.h"
#include "validators.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <string>

namespace whetstone {

namespace {

// The floor of 6 rounds follows from the signed-rank test taken two-sided: with 6 pairs all one
// way the smallest exact p is 2/64 = 0.031, below 0.05, while 5 pairs reach only 2/32 = 0.0625.
// --rounds still accepts 2 to 5, too few for a faster or slower verdict.
const char ab_examples[] =
    "Examples:\n"
    "  whetstone ab build-gcc/whetstone build-clang/whetstone\n"
    "                                  10 rounds of a 2 s run of each, in turn on\n"
    "                                  one CPU: the ratio B/A with its interval\n"
    "  whetstone ab old/whetstone new/whetstone --fail-if-slower 2 --json ab.json\n"
    "                                  exit 4 when new is slower by more than 2 %\n"
    "  whetstone ab a/whetstone b/whetstone --cpu 3 --rounds 20 --markdown\n"
    "  whetstone ab a/whetstone b/whetstone -- --context host=lab1\n"
    "                                  options after -- go to every run\n"
    "  whetstone ab w/whetstone w/whetstone --side-option B=--context=build=new\n"
    "                                  only B's runs are given it\n"
    "\n"
    "Each program is a build of whetstone. Each is calibrated once to --seconds\n"
    "(that run is a warm-up, not counted); then every round runs each side once\n"
    "with that pass count (--passes), each run a child process pinned to the one\n"
    "CPU, writing its JSON into a private temporary folder; no report is written\n"
    "unless --results names a file. The order alternates (A B, B A, ...), so a\n"
    "linear drift of the machine cancels, or is drawn afresh each round with\n"
    "--order random (--seed). Each round's ratio B/A is judged with the Wilcoxon\n"
    "signed-rank test, the Hodges-Lehmann ratio and its exact 95 % interval, by\n"
    "compare's rule: faster or slower needs p < 0.05, the interval clear of 1 and a\n"
    "change of at least --threshold; MWIPS is the primary figure. A round that\n"
    "lost a side is dropped. At least 6 rounds are needed for a test.\n"
    "\n"
    "Exit status: 0 done; 1 a side could not be calibrated or run, no round kept\n"
    "every side, or an output could not be written; 2 a usage error; 3 a run's\n"
    "self-check failed; 4 --fail-if-slower found a side slower; 5 --fail-if-slower\n"
    "could not judge a side (never a pass).\n";

std::string check_ab_seconds(const std::string& text)
{
    const double value = is_plain_decimal(text) ? std::strtod(text.c_str(), nullptr) : -1;
    return value >= 0.5 && value <= 3600 ? ""
                                         : text + " is not a number of seconds from 0.5 to 3600";
}

std::string check_order(const std::string& text)
{
    return text == "alternate" || text == "random" ? "" : text + " is not alternate or random";
}

}  // namespace

// The options and lambdas keep references to `options`, so it must outlive the parsing of `app`,
// which fills it. The returned subcommand stays owned by `app`.
CLI::App* add_ab_command(CLI::App& app, AbOptions& options)
{
    CLI::App* ab = app.add_subcommand(
        "ab", "Run two builds (or more) of this program in turn on one CPU, round after round, and "
              "judge them pair by pair, so that a machine whose speed drifts cannot pass for a "
              "difference between them");
    ab->footer(ab_examples);
    ab->add_option("PROGRAM", options.programs,
                   "The builds to run (paths), A first: each other is compared with A")
        ->type_name("");
    // The upper limit stands as literal text in the help and the message as well as in
    // most_ab_rounds, so a change has to be made in all three.
    ab->add_option("--rounds", options.rounds,
                   "Rounds of one run of each side (2 to 1000, default 10)")
        ->type_name("N")
        ->transform(
            whole_number(2, most_ab_rounds, "a whole number of rounds from 2 to 1000", "ROUNDS"));
    ab->add_option_function<std::string>(
          "--seconds",
          [&options](const std::string& text) {
              options.seconds = std::strtod(text.c_str(), nullptr);
          },
          "Target time of each run (0.5 to 3600, default 2)")
        ->type_name("S")
        ->check(validator(check_ab_seconds, "SECONDS"));
    ab->add_option("--cpu", options.cpu,
                   "The CPU every run is pinned to (default: the last this process may use, "
                   "named in the output)")
        ->type_name("N")
        ->transform(whole_number(0, 1000000, "a CPU number", "CPU"));
    // Alternating balances a steady drift over each two rounds: in A B, B A the runs take places 1
    // to 4, A has 1 and 4, B has 2 and 3, and both average 2.5.
    ab->add_option_function<std::string>(
          "--order",
          [&options](const std::string& text) {
              options.order = text == "random" ? RoundOrder::random : RoundOrder::alternate;
          },
          "alternate (default: A B, B A, A B, ...) or random (drawn each round, see --seed)")
        ->type_name("ORDER")
        ->check(validator(check_order, "ORDER"));
    ab->add_option_function<std::string>(
          "--seed",
          [&options](const std::string& text) {
              // Recorded apart from the value because 0 is an accepted seed and so could not stand
              // for none given.
              options.seed_given = true;
              options.seed = std::strtoull(text.c_str(), nullptr, 10);
          },
          "The seed of --order random (default: the time, shown in the output)")
        ->type_name("N")
        ->transform(whole_number(0, 2147483647, "a whole number from 0 to 2147483647", "SEED"));
    percentage_option(*ab, "--threshold", options.threshold_pct,
                      "A change smaller than PCT per cent is no clear difference (default 1)");
    // By the rule in this help, with PCT 2 a slower verdict with a ratio interval of 0.95 to 0.97
    // gives exit 4, since even 0.97 is 3 % slower; 0.95 to 0.99 does not, since 0.99 is only 1 %
    // slower.
    percentage_option(
        *ab, "--fail-if-slower", options.fail_if_slower_pct,
        "Exit 4 when a side's verdict is slower and it is slower than A by more than PCT "
        "per cent even at the upper bound of the ratio's 95 % interval; exit 5 when a "
        "side cannot be judged");
    ab->add_option("--json", options.json_file,
                   "Write the session (every run, the pairs, the analysis) to FILE as JSON "
                   "(- for standard output)")
        ->type_name("FILE")
        ->check(validator(check_file_name, "FILE"));
    ab->add_option("--html", options.html_file,
                   "Also write the session as one self-contained HTML page (- for standard "
                   "output)")
        ->type_name("FILE.html")
        ->check(validator(check_file_name, "FILE"));
    ab->add_flag("--markdown", options.markdown, "Print the tables as GitHub-flavoured Markdown");
    // excludes looks its partner up by name and throws when it is not yet declared, so --markdown
    // has to be added first.
    ab->add_flag("--csv", options.csv, "Print a row per run as CSV")->excludes("--markdown");
    ab->add_option("--results", options.results_file,
                   "Every round's runs append their reports to FILE (default: no report)")
        ->type_name("FILE")
        ->check(validator(check_file_name, "FILE"));
    // Each occurrence takes one value; with extra arguments allowed, a list option would go on to
    // swallow what follows it, such as a program path.
    ab->add_option("--side-option", options.side_options,
                   "Give ARG to the runs of SIDE alone (A, B, ...), after the options after --; "
                   "repeat it for each argument")
        ->type_name("SIDE=ARG")
        ->allow_extra_args(false);
    ab->add_flag("-q,--quiet", options.quiet, "No progress and no table; errors still shown");
    return ab;
}

}  // namespace whetstone
