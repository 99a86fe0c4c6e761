/*
 * Turns the arguments into an Options record, or into an exit status once a help text, the version
 * or a refusal has been printed. parse_options calls read_command_line, which has build_command
 * set up the CLI11 app, parse_command run it, and, for a benchmark run, validate_combinations and
 * then validate_session check what a single option can't. Subcommands return before those last
 * two. The steps share one CommandLine, whose options write straight into its record; failures
 * travel up as values and are reported in parse_options alone.
 */
#include "options.h"
#include "ab_options.h"
#include "compare_options.h"
#include "history_options.h"
#include "help_format.h"
#include "validators.h"
#include "build_info.h"
#include "output/atomic_file.h"
#include "output/failure.h"
#include "session/cluster_run.h"
#include "session/cpu_choice.h"
#include "session/run.h"
#include "sysinfo/fingerprint.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace whetstone {

namespace {

// First of the pieces build_command joins into the footer. It ends without a blank line because
// cluster_example, in builds that have it, continues the list directly.
const char examples[] =
    "Examples:\n"
    "  whetstone                          one standard run, report appended to\n"
    "                                     Whets.txt\n"
    "  whetstone --repeat 5 --seconds 2   five runs of about 2 s each, with\n"
    "                                     statistics\n"
    "  whetstone --results lab.txt --json run.json\n"
    "  whetstone --no-results --json run.json --seconds 0.5\n"
    "  whetstone --threads all            the single-thread run, then one thread\n"
    "                                     on every usable CPU at once, with the\n"
    "                                     total and the scaling\n"
    "  whetstone --each-cpu --seconds 2   one thread on each CPU in turn: finds\n"
    "                                     slow cores\n"
    "  whetstone --label nightly --context build=42 --strict --json run.json\n";

// After the examples.
const char verdict_and_status[] =
    "\n"
    "Every run with options ends with its verdict: valid, or estimate with each\n"
    "reason (a target time under 10 s, a failed self-check, MWIPS spread over 3 %\n"
    "across repeats, the clock moving over 5 % during the run, other work runnable\n"
    "on the CPUs used); the manual page (man whetstone) says more.\n"
    "\n"
    "Exit status of a run with options:\n"
    "  0  success\n"
    "  1  a report or the JSON document could not be written (before 3)\n"
    "  2  usage error: the options were refused, nothing ran\n"
    "  3  a self-check failed (with --strict, also a verdict of estimate)\n"

    "With no arguments at all: 0, or 1 when the results file cannot be opened.\n";

// Only in a build with cluster runs.
const char cluster_example[] =
    "  mpirun -np 4 whetstone --mpi --seconds 2 --json cluster.json\n"
    "                                     4 ranks at once, each pinned; rank 0\n"
    "                                     reports every rank and the slow ones;\n"
    "                                     exit status 6 when ranks went silent\n"
    "                                     past --deadline\n";

// A plain decimal number within the limits (no exponent, hex, inf or nan):
// an empty text, or why the value is refused.
std::string check_decimal(const std::string& text, double low, double high, const char* what)
{
    // Text that is not a plain decimal becomes -1, which falls below `low` and is refused like any
    // number out of range: "abc" for 0 to 100 gives -1 < 0. This holds as long as callers pass a
    // `low` above -1.
    const double value = is_plain_decimal(text) ? std::strtod(text.c_str(), nullptr) : -1;
    if (value < low || value > high) {
        char message[160];
        // snprintf stops at 159 characters and the terminator, so a very long argument shortens
        // the message instead of overrunning the buffer.
        std::snprintf(message, sizeof message, "%s is not a number of %s from %g to %g",
                      text.c_str(), what, low, high);
        return message;
    }
    return std::string();
}

std::string check_seconds(const std::string& text)
{
    return check_decimal(text, seconds_minimum, seconds_maximum, "seconds");
}

std::string check_slow_percent(const std::string& text)
{
    return check_decimal(text, 0, 100, "percent");
}

std::string check_deadline(const std::string& text)
{
    // The upper limit is 24 hours in seconds.
    return check_decimal(text, 1, 86400, "seconds");
}

std::string check_target_ci(const std::string& text)
{
    // Bad text becomes 0 here rather than -1, since 0 itself is refused. check_decimal would not
    // do, as its lower limit is allowed: 0.5 and 50 pass, while 0 and 50.1 don't.
    const double value = is_plain_decimal(text) ? std::strtod(text.c_str(), nullptr) : 0;
    return value > 0 && value <= 50 ? "" : text + " is not a percentage above 0, at most 50";
}

std::string check_json_format(const std::string& name)
{
    // The callback of --json-format takes any name but google-benchmark as whetstone, so a new
    // format has to be added in both places.
    return name == "whetstone" || name == "google-benchmark"
               ? ""
               : name + " is not whetstone or google-benchmark";
}

// One line: CLI11's messages can span several.
std::string one_line(std::string text)
{
    // Each break becomes one space, and the loop after it drops those left at the end, so that
    // refused() can add its "(see ...)" without a gap.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// CLI11's own messages in the program's words.
std::string plain_message(const CLI::ParseError& error)
{
    std::string text = error.what();
    // Replaces the first occurrence only, and leaves the text alone when the phrase is absent, so
    // the calls below can be made for every kind of error.
    auto replace = [&text](const char* from, const char* to) {
        const auto at = text.find(from);
        if (at != std::string::npos) text.replace(at, std::string(from).size(), to);
    };
    // Words nothing on the command line could take. CLI11 joins them with spaces after a last ":
    // ", which is where the split starts.
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        // It lists the words last first.
        std::vector<std::string> words = CLI::detail::split(text.substr(text.rfind(": ") + 2), ' ');
        // A single word can be named more exactly: a leading '-' makes it an unknown option,
        // anything else an unexpected argument.
        if (words.size() == 1)
            return (words[0].rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") +
                   words[0];
        // Walked backwards to give the words in the order they were typed: "two one" becomes
        // "unexpected arguments one two".
        std::string list;
        for (auto word = words.rbegin(); word != words.rend(); ++word) list += " " + *word;
        return "unexpected arguments" + list;
    }
    // "--csv excludes --markdown" becomes "--csv cannot be combined with --markdown". The spaces
    // around the word keep longer words that contain it untouched.
    replace(" excludes ", " cannot be combined with ");
    replace(" requires ", " needs ");
    return text;
}

// The subcommand the arguments name, "compare", "history" or "ab", or "": its
// name is the first argument that is neither an option nor an option's value.
std::string names_subcommand(int argc, const char* const* argv, const CLI::App& app)
{
    // Runs before the parse, because a failed parse has to be reported under the subcommand's
    // name. For `whetstone --repeat 5 compare a.json` the 5 is skipped as the value of --repeat
    // and "compare" is found.
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--") return "";
        if (argument.rfind('-', 0) != 0)
            return argument == "compare" || argument == "history" || argument == "ab" ? argument
                                                                                      : "";
        // "--repeat=5" carries its value with it, so the next argument is not skipped.
        if (argument.find('=') != std::string::npos) continue;
        // An unknown option gives null and is passed over as if it took no value; the parse
        // refuses it later.
        const CLI::Option* option = app.get_option_no_throw(argument);
        // Flags have a type size of 0 and take nothing. When the value is missing at the end of
        // the line, k passes argc and the loop simply ends.
        if (option && option->get_type_size() != 0) ++k;  // its value
    }
    return "";
}

// Whether --help (or -h) is among the arguments: it wins over every error.
bool asks_for_help(int argc, const char* const* argv)
{
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        // What follows "--" belongs to the programs ab runs, so a --help there is not a question
        // to this one.
        if (argument == "--") return false;
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

// The cluster option among the arguments (--mpi, --slow), or null.
const char* names_cluster_option(int argc, const char* const* argv)
{
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--") return nullptr;
        // A flag, so only its bare form is looked for; the two options below can also come joined
        // to their value by '='.
        if (argument == "--mpi") return "--mpi";
        // The '=' is part of the prefix, so a longer name that merely starts with --slow does not
        // match.
        if (argument == "--slow" || argument.rfind("--slow=", 0) == 0) return "--slow";
        if (argument == "--deadline" || argument.rfind("--deadline=", 0) == 0) return "--deadline";
    }
    return nullptr;
}

// The first flag given more than once, or null.
const CLI::Option* repeated_flag(const CLI::App& app)
{
    for (const CLI::Option* option : app.get_options()) {
        // A maximum of 0 expected items marks a flag. Options that take a value are left to the
        // Throw policy set in build_command, and positionals may rightly hold several words.
        if (option->nonpositional() && option->get_items_expected_max() == 0 && option->count() > 1)
            return option;
    }
    return nullptr;
}

// --version: the build, then this machine's fingerprint.
std::string version_and_fingerprint()
{
    static MachineFingerprint machine;
    describe_machine(machine);
    char lines[fingerprint_line_count][fingerprint_line_size];
    // The call returns how many lines it filled, and only those are read below.
    const int count = fingerprint_lines(machine, lines, fingerprint_line_count);
    std::string text = version_text() + "\nThis machine:\n";
    for (int k = 0; k < count; ++k) text += std::string("  ") + lines[k] + "\n";
    return text;
}

// The command line being read: the CLI11 app with its compare subcommand,
// the options record its options fill, and the values checked together once
// it is parsed.
struct CommandLine {
    // Options added to the app keep pointers and references to the members below, so a CommandLine
    // has to stay where it is from build_command until the parse and the checks are over.
    CLI::App app{"The Whetstone benchmark in double precision: calibrates a run of the eight "
                 "loops to a target time, prints each loop's rate and the MWIPS rating "
                 "(millions of Whetstone instructions per second: higher is faster), and "
                 "appends a report to a results file, Whets.txt unless told otherwise.",
                 "whetstone"};
    // The three subcommands belong to `app` and are null until build_command has run. parsed() on
    // them later tells which one was used.
    CLI::App* compare = nullptr;
    CLI::App* history = nullptr;
    CLI::App* ab = nullptr;
    Options options;
    // The command's own name, "whetstone" or "whetstone SUBCOMMAND", for its
    // messages.
    std::string command_name = "whetstone";
    bool show_version = false;
    // Kept apart from options.repeat, which it replaces in validate_session once --repeat is known
    // to be auto.
    int max_repeat = 0;
    // Still text, a count or "all": turning it into CPUs needs the list of usable ones, which
    // validate_session fetches.
    std::string threads;
    // The pairs as typed; validate_combinations splits them and refuses a key given twice.
    std::vector<std::string> context;
    // The option pointers are kept so that later checks can ask count(), which tells an option
    // given with its default value from one not given.
    CLI::Option* repeat = nullptr;
    CLI::Option* max_repeat_option = nullptr;
    CLI::Option* target_ci = nullptr;
    CLI::Option* threads_option = nullptr;
    // This and deadline_option stay null in a build without cluster runs, so they are tested
    // before use.
    CLI::Option* slow_option = nullptr;
    CLI::Option* deadline_option = nullptr;

    // The command line refused: one line naming the option.
    Failure refused(const std::string& message) const
    {
        // Gives, for example, "whetstone compare: ... (see whetstone compare --help)".
        // parse_command sets command_name before its first refusal, so the right help is named.
        return Failure{exit_usage, command_name + ": " + one_line(message) + " (see " +
                                       command_name + " --help)"};
    }
};

}  // namespace

std::string version_text()
{
    // Beginning with a std::string makes each + that follows a concatenation.
    return std::string("whetstone ") + whetstone_version + "\n" +
           "compiler: " + whetstone_compiler + "\n" + "flags: " + whetstone_flags + "\n" +
           "target: " + whetstone_target + "\n" +
           "extended precision (N5, N8): " + whetstone_extended_precision + "\n";
}

namespace {

// --repeat, --max-repeat, --target-ci and --seconds.
void add_run_options(CommandLine& line)
{
    Options& options = line.options;
    // CLI11 puts each new transform in front of the earlier ones, so the AUTO step, added last,
    // runs first. It turns "auto" into a number that whole_number then accepts; in the other order
    // whole_number would see the word itself.
    line.repeat = line.app
                      .add_option("--repeat", options.repeat,
                                  "Runs after one calibration (1 to 1000), each with its own\n"
                                  "report; more than one ends with statistics; auto: a\n"
                                  "warm-up run, then runs until the median MWIPS is stable")
                      ->type_name("N|auto")
                      ->transform(whole_number(1, repeat_limit,
                                               "a whole number of runs from 1 to " +
                                                   std::to_string(repeat_limit) + ", or auto",
                                               "RUNS"))
                      ->transform(CLI::Validator(
                          [&options](std::string& text) {
                              // Set on both outcomes, so a plain count leaves repeat_auto false.
                              options.repeat_auto = text == "auto";
                              // A real count also ends up in options.repeat, so the later tests
                              // for `repeat > 1` refuse --repeat auto along with several runs.
                              if (options.repeat_auto) text = "30";  // --max-repeat's default
                              return std::string();
                          },
                          "", "AUTO"));
    // needs() asks only that --repeat is there. That it says auto is checked in validate_session,
    // as it is for --target-ci.
    line.max_repeat_option =
        line.app
            .add_option("--max-repeat", line.max_repeat,
                        "With --repeat auto, the most runs (5 to 1000, default 30)")
            ->type_name("N")
            ->transform(
                whole_number(5, repeat_limit, "a whole number of runs from 5 to 1000", "RUNS"))
            ->needs(line.repeat);
    line.target_ci = line.app
                         .add_option_function<std::string>(
                             "--target-ci",
                             [&options](const std::string& text) {
                                 // check_target_ci has accepted the text already, so strtod gets a
                                 // plain decimal above 0 and at most 50.
                                 options.target_ci_pct = std::strtod(text.c_str(), nullptr);
                             },
                             "With --repeat auto, stop when the 95 % interval of the median\n"
                             "MWIPS is within +/- PCT per cent of it (default 1)")
                         ->type_name("PCT")
                         ->check(validator(check_target_ci, "PCT"))
                         ->needs(line.repeat);
    line.app
        .add_option("--seconds", options.seconds,
                    "Target time of a run (0.5 to 3600, default 10); any other\n"
                    "than 10 is noted in the report")
        ->type_name("S")
        ->check(validator(check_seconds, "SECONDS"));
    // The range starts at 1, which lets validate_combinations read given_passes > 0 as "--passes
    // was given".
    line.app
        .add_option("--passes", options.given_passes,
                    "Use this pass count (x 100, 1 to 10000000) instead of\n"
                    "calibrating, as an earlier run of the same build chose it;\n"
                    "noted in the report and the JSON")
        ->type_name("N")
        ->transform(
            whole_number(1, passes_limit, "a whole number of passes from 1 to 10000000", "PASSES"));
    line.app.add_flag("--no-pause", options.no_pause,
                      "No closing pause of one second (for runs that another\n"
                      "program starts)");
}

// --results, --no-results, --json, --json-format and --quiet.
void add_output_options(CommandLine& line)
{
    Options& options = line.options;
    CLI::App& app = line.app;
    CLI::Option* results = app.add_option("--results", options.results_file,
                                          "Append the reports to FILE instead of Whets.txt")
                               ->type_name("FILE")
                               ->check(validator(check_file_name, "FILE"));
    CLI::Option* no_results = app.add_flag("--no-results", options.no_results, "Write no report");
    // Mutual in CLI11, so either order of the two on the command line is refused.
    results->excludes(no_results);
    app.add_option("--json", options.json_file,
                   "Write every run's figures to FILE as one JSON document\n"
                   "(- for standard output)")
        ->type_name("FILE")
        ->check(validator(check_file_name, "FILE"));
    // needs("--json") is looked up by name while this line runs, so --json has to be added first.
    app.add_option_function<std::string>(
           "--json-format",
           [&options](const std::string& name) {
               options.json_format = name == "google-benchmark"
                                         ? RunOptions::JsonFormat::google_benchmark
                                         : RunOptions::JsonFormat::whetstone;
           },
           "The format of --json: whetstone (default) or google-benchmark\n"
           "(for Google Benchmark's compare.py and the tools that read it)")
        ->type_name("NAME")
        ->check(validator(check_json_format, "NAME"))
        ->needs("--json");
    app.add_flag("-q,--quiet", options.quiet,
                 "No console text; errors still go to standard error\n"
                 "(with --json -, the console text goes there instead)");
}

// --threads, --each-cpu, --label, --context and --strict.
void add_session_options(CommandLine& line)
{
    Options& options = line.options;
    CLI::App& app = line.app;
    // Bound to text, not a number, because "all" is allowed. build_command adds the transform for
    // leading zeros, and validate_session judges the count against the usable CPUs.
    line.threads_option = app.add_option("--threads", line.threads,
                                         "After the single-thread run, the loops on N threads at\n"
                                         "once, each pinned to its own CPU (1 to the usable CPUs,\n"
                                         "or all); reports the total and the scaling")
                              ->type_name("N|all");
    CLI::Option* each_cpu =
        app.add_flag("--each-cpu", options.each_cpu_asked,
                     "One thread pinned to each usable CPU in turn, each a run\n"
                     "of --seconds; flags the slowest, the fastest and any CPU\n"
                     "more than 10 % below the median");
    // Both choose the CPUs that the threads are pinned to, so only one of them can be in force.
    each_cpu->excludes(line.threads_option);
    app.add_option("--label", options.label,
                   "Your name for the run (one line, at most 100 bytes), kept\n"
                   "in the report, the JSON and shown by compare")
        ->type_name("TEXT")
        ->check(validator(check_label, "TEXT"));
    // An option bound to a vector would otherwise take as many words as follow it. expected(1)
    // gives each --context one pair, and TakeAll gathers the repeats: `--context a=1 --context
    // b=2` leaves two pairs. The Throw policy set in build_command has to keep passing this option
    // by.
    app.add_option("--context", line.context, "A fact of your own kept with the run (repeatable)")
        ->type_name("KEY=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(validator(check_context, "KEY=VALUE"));
    app.add_flag("--strict", options.strict,
                 "Exit 3 when the verdict is estimate, as for a failed\n"
                 "self-check");
}

// --mpi and --slow: only a build made with MPI (make mpi) has them; others
// refuse them before parsing, saying how to get one.
void add_cluster_options(CommandLine& line)
{
    // Without cluster runs the options are not registered at all, so the help leaves them out;
    // names_cluster_option recognises them in parse_command so that the refusal can explain
    // itself.
    if (!cluster_runs_available()) return;
    Options& options = line.options;
    line.app.add_flag("--mpi", options.mpi,
                      "One rank of an MPI job (mpirun -np N whetstone --mpi):\n"
                      "every rank runs at once, pinned to its own CPU; rank 0\n"
                      "reports them all and names the slow ranks and those whose\n"
                      "results differed (exit status 3)");
    line.slow_option = line.app
                           .add_option("--slow", options.slow_percent,
                                       "With --mpi: a rank more than PCT % below the median\n"
                                       "MWIPS is named slow when it is again in a repeat of\n"
                                       "every rank (0 to 100, default 10)")
                           ->type_name("PCT")
                           ->check(validator(check_slow_percent, "PCT"));
    line.deadline_option =
        line.app
            .add_option("--deadline", options.deadline,
                        "With --mpi: the longest any rank waits for the others at\n"
                        "one step of the job (1 to 86400 s; default 30 + 10 x\n"
                        "--seconds); past it rank 0 names the silent ranks and\n"
                        "the job ends with exit status 6, writing nothing")
            ->type_name("S")
            ->check(validator(check_deadline, "S"));
}

// The whole command line: the options, the compare subcommand, the help's
// layout.
void build_command(CommandLine& line)
{
    CLI::App& app = line.app;
    // A subcommand copies its parent's help flag at the moment it is added, so this has to come
    // before the add_..._command calls.
    app.set_help_flag("-h,--help", "Print this help and exit");
    // The order matters: cluster_example continues the list of examples, and verdict_and_status
    // starts with the blank line that ends it.
    std::string footer = examples;
    if (cluster_runs_available()) footer += cluster_example;
    footer += verdict_and_status;
    app.footer(footer);
    app.add_flag("-V,--version", line.show_version,
                 "Show the version, compiler, flags and target, and this\n"
                 "machine's fingerprint");
    add_run_options(line);
    add_output_options(line);
    add_session_options(line);
    add_cluster_options(line);

    line.compare = add_compare_command(app, line.options.compare_options);
    line.history = add_history_command(app, line.options.history_options);
    line.ab = add_ab_command(app, line.options.ab_options);
    // Comes after the subcommands are added, so that they get the format too.
    use_help_format(app);
    // Run after the program's own options are all added, so each of them is refused beside a
    // subcommand: `whetstone --json f history x` is an error. In `whetstone history x --json` the
    // flag is the subcommand's own, which this list does not hold. An option added to the app
    // below this loop would escape the rule.
    for (CLI::Option* option : app.get_options()) {
        if (option->get_name() == "--help") continue;
        line.compare->excludes(option);
        line.history->excludes(option);
        line.ab->excludes(option);
    }
    // Every option with a value but --context is taken once: CLI11 refuses
    // one given again (ArgumentMismatch, said plainly in parse_command). A
    // flag given twice is refused after the parse (repeated_flag), so that
    // another error of the line, found by the parse, still comes first.
    for (CLI::App* command : {&app, line.compare, line.history, line.ab}) {
        // The test on expected items is the reverse of the one in repeated_flag, so between them
        // the two cover flags and options with values. Positionals are left out, since a list of
        // files is several values by nature.
        for (CLI::Option* option : command->get_options()) {
            if (option->nonpositional() && option->get_items_expected_max() != 0 &&
                option->get_name() != "--context")
                option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
        }
    }
    // --threads reads its count as every whole number is read.
    line.threads_option->transform(CLI::Validator(
        [](std::string& text) {
            // Only tidies the text and refuses nothing; choose_thread_cpus decides later whether
            // the count or word is good.
            text = without_leading_zeros(text);
            return std::string();
        },
        "", "N|all"));
}

// The help of the command named.
std::string help_text(const CommandLine& line, const std::string& subcommand)
{
    // The names are those names_subcommand returns; an empty one falls through to the program's
    // own help.
    if (subcommand == "compare") return line.compare->help();
    if (subcommand == "history") return line.history->help();
    if (subcommand == "ab") return line.ab->help();
    return line.app.help();
}

// Parses the arguments into the record: the text to show instead of a run
// (the help), nothing to go on, or the failure.
Outcome<std::optional<std::string>> parse_command(CommandLine& line, int argc,
                                                  const char* const* argv)
{
    const std::string subcommand = names_subcommand(argc, argv, line.app);
    line.command_name = subcommand.empty() ? "whetstone" : "whetstone " + subcommand;
    // Asked before the parse, so `whetstone --seconds abc --help` shows the help instead of
    // refusing abc.
    if (asks_for_help(argc, argv)) return {help_text(line, subcommand)};
    // ab's options for every run follow its first "--": they are its
    // children's, not the command line's.
    int parsed_count = argc;
    // For `whetstone ab A B -- --seconds 2` the "--" is at k = 4: CLI11 is given the first four
    // arguments, and child_options becomes --seconds and 2. With nothing after "--" the list is
    // empty. names_subcommand stops at a "--", so here the first one always comes after the word
    // ab.
    if (subcommand == "ab") {
        for (int k = 1; k < argc; ++k) {
            if (std::string(argv[k]) != "--") continue;
            parsed_count = k;
            line.options.ab_options.child_options.assign(argv + k + 1, argv + argc);
            // Only the first "--" divides the line; a later one is passed on with the children's
            // options.
            break;
        }
    }
    // Has to come before the parse, which would call --mpi merely an unknown option, since this
    // build never registered it.
    if (!cluster_runs_available()) {
        if (const char* cluster_option = names_cluster_option(argc, argv))
            return line.refused(std::string(cluster_option) +
                                ": this build has no MPI; `make mpi` builds one that has");
    }
    try {
        // Fills line.options through the bound fields and callbacks. CLI11 throws on the first
        // error, and the more specific types are caught first because ParseError is the base of
        // them all.
        line.app.parse(parsed_count, argv);
    } catch (const CLI::CallForHelp&) {
        // Reached when help is asked for in a form asks_for_help does not match, such as the
        // joined short flags -qh.
        return {help_text(line, subcommand)};
    } catch (const CLI::ArgumentMismatch& error) {
        // "--repeat: 1 required N missing" and "--repeat: At Most 1 required
        // but received 2", said plainly.
        const std::string text = error.what();
        // The option's name is what stands before the first colon: "--repeat" in both messages
        // quoted above.
        const std::string option = text.substr(0, text.find(':'));
        if (text.find("missing") != std::string::npos)
            return line.refused(option + " needs a value");
        if (text.find("received") != std::string::npos)
            return line.refused(option + " is given more than once");
        // Neither known wording, so CLI11's own text is passed on.
        return line.refused(text);
    } catch (const CLI::ParseError& error) {
        return line.refused(plain_message(error));
    }
    // All four commands are looked at, since each holds its own flags. For the app, the order of
    // adding decides which of two repeated flags is named.
    for (const CLI::App* command : {&line.app, line.compare, line.history, line.ab}) {
        if (const CLI::Option* option = repeated_flag(*command))
            return line.refused(option->get_name() + " is given more than once");
    }
    // Success with no text to show: the caller goes on to the checks.
    return {std::nullopt};
}

// The options that cannot go together, and the context's pairs.
Fallible validate_combinations(CommandLine& line)
{
    Options& options = line.options;
    // These clashes are tested here, after the parse, because --mpi exists only in some builds.
    // The else branches handle options that mean nothing without it.
    if (options.mpi) {
        if (line.threads_option->count() > 0)
            return line.refused("--threads cannot be combined with --mpi");
        // `--repeat 1` asks for nothing more than a single run and is let through; auto holds 30
        // by now and is refused.
        if (options.repeat > 1) return line.refused("--repeat cannot be combined with --mpi");
        if (options.each_cpu_asked) return line.refused("--each-cpu cannot be combined with --mpi");
        if (options.given_passes > 0) return line.refused("--passes cannot be combined with --mpi");
    } else if (line.slow_option && line.slow_option->count() > 0) {
        return line.refused("--slow needs --mpi");
    } else if (line.deadline_option && line.deadline_option->count() > 0) {
        return line.refused("--deadline needs --mpi");
    }
    // Moves the pairs into options.context, comparing each key with those already there, so
    // `--context build=1 --context build=2` is refused. It has to run once per record: a second
    // pass would find every key present already.
    for (const std::string& pair : line.context) {
        const auto parsed = context_pair(pair);
        for (const auto& earlier : options.context) {
            if (earlier.first == parsed.first)
                return line.refused("--context: the key " + parsed.first +
                                    " is given more than once");
        }
        options.context.push_back(parsed);
    }
    // The report keeps each note on one line of a fixed room: the pairs must
    // fit it whole rather than be cut there in the middle of a value.
    for (const std::string& note : report_notes_for(options)) {
        // One byte of the room is not available to the text, so a note of report_note_size bytes
        // is already too long and report_note_size - 1 is the longest that fits.
        if (note.size() >= static_cast<size_t>(report_note_size))
            return line.refused("--context: the pairs together make a note of " +
                                std::to_string(note.size()) + " bytes; a report keeps at most " +
                                std::to_string(report_note_size - 1));
    }
    return std::nullopt;
}

// The CPUs of --each-cpu and --threads, the runs of --repeat auto, and the
// outputs' names.
Fallible validate_session(CommandLine& line)
{
    Options& options = line.options;
    if (options.each_cpu_asked) {
        if (options.repeat > 1) return line.refused("--each-cpu cannot be combined with --repeat");
        // An empty list means the CPUs could not be learnt, and there is nothing to take in turn,
        // so the run is refused rather than started with no CPU.
        options.each_cpus = usable_cpu_list();
        if (options.each_cpus.empty())
            return line.refused(
                "--each-cpu: the system does not tell which CPUs this process may use");
    }
    // `--repeat 5 --max-repeat 12` satisfies needs() but is refused here, because a fixed count
    // has no limit or stopping rule to set.
    if ((line.max_repeat_option->count() > 0 || line.target_ci->count() > 0) &&
        !options.repeat_auto)
        return line.refused("--max-repeat and --target-ci go with --repeat auto");
    // Replaces the 30 that stood for auto: `--repeat auto --max-repeat 12` runs at most 12 times.
    // Its minimum of 5 keeps repeat above 1, so the --threads test below still catches auto.
    if (line.max_repeat_option->count() > 0) options.repeat = line.max_repeat;
    if (line.threads_option->count() > 0) {
        // The text is turned into CPU numbers against the list of this moment. A count that can't
        // be met comes back as a failure, and its message gets the option's name in front.
        const Outcome<std::vector<int>> cpus = choose_thread_cpus(line.threads, usable_cpu_list());
        if (!cpus) return line.refused("--threads: " + cpus.failure().message);
        options.thread_cpus = *cpus;
        if (options.repeat > 1) return line.refused("--threads cannot be combined with --repeat");
    }
    // Every output of the run resolved alike, dangling links included: two
    // that end in one file (or one standard stream) would spoil each other.
    if (!options.no_results && !options.json_file.empty() &&
        same_file(options.results_file, options.json_file)) {
        return line.refused("--json names the results file itself, " + options.json_file);
    }
    return std::nullopt;
}

// What the command line asks: the options of a run or a comparison, or a
// text to show instead (--help, --version).
struct Command {
    Options options;
    // When set, this is printed and the program ends; `options` then holds just its defaults.
    std::optional<std::string> text;
};

Outcome<Command> read_command_line(int argc, const char* const* argv)
{
    // Lives only for this call. The record is copied into the Command returned, so nothing outside
    // points back into the app.
    CommandLine line;
    build_command(line);
    const Outcome<std::optional<std::string>> parsed = parse_command(line, argc, argv);
    // Two levels to tell apart: a failed Outcome is a refusal, while a successful one may hold a
    // text to show or nothing.
    if (!parsed) return parsed.failure();
    if (*parsed) return Command{Options(), *parsed};
    // These flags are what main's run() branches on. A subcommand returns before the checks for a
    // benchmark run, whose options build_command has already shut out beside it.
    line.options.compare = line.compare->parsed();
    // FILE is not marked as required for CLI11, so an empty list gets through the parse and is
    // refused here in the program's own words.
    if (line.options.compare && line.options.compare_options.files.empty())
        return line.refused("needs at least one FILE to read (- for standard input)");
    if (line.options.compare) return Command{line.options, std::nullopt};
    line.options.history = line.history->parsed();
    if (line.options.history && line.options.history_options.files.empty())
        return line.refused("needs at least one FILE to read (- for standard input)");
    if (line.options.history) return Command{line.options, std::nullopt};
    line.options.ab = line.ab->parsed();
    if (line.options.ab) {
        const AbOptions& ab = line.options.ab_options;
        // Two builds are the least that can be compared; the upper limit itself is allowed.
        if (ab.programs.size() < 2 || ab.programs.size() > most_ab_programs)
            return line.refused("needs from 2 to " + std::to_string(most_ab_programs) +
                                " PROGRAMs (builds of whetstone) to run");
        // A seed has an effect only where the order of the rounds is drawn at random, so with
        // another order it is refused rather than ignored.
        if (ab.seed_given && ab.order != RoundOrder::random)
            return line.refused("--seed goes with --order random");
        return Command{line.options, std::nullopt};
    }
    // Comes after the parse but before the combined checks: a malformed option beside --version is
    // still an error, while options that merely clash in those checks don't prevent the version
    // from being shown.
    if (line.show_version) return Command{Options(), version_and_fingerprint()};
    // Both return an empty optional when all is well. The combinations come first because they
    // need only the command line, while validate_session asks the system for its CPUs and changes
    // repeat.
    if (const Fallible problem = validate_combinations(line)) return *problem;
    if (const Fallible problem = validate_session(line)) return *problem;
    return Command{line.options, std::nullopt};
}

}  // namespace

// An empty result tells the caller to go on with the filled options; a value is the status to exit
// with.
std::optional<int> parse_options(int argc, const char* const* argv, Options& options)
{
    const Outcome<Command> command = read_command_line(argc, argv);
    if (!command) return report_failure(command.failure());
    // fputs may do no more than fill the buffer, so it is the fflush that brings a failed write to
    // light while there is still a status to return.
    if (command->text) {
        // The help or the version that could not be written is a failure
        // (standard output on a full disk, /dev/full), never a success.
        if (std::fputs(command->text->c_str(), stdout) < 0 || std::fflush(stdout) != 0)
            return report_failure(
                Failure{exit_failed, std::string("whetstone: cannot write to standard output: ") +
                                         std::strerror(errno)});
        return exit_success;
    }
    // The caller's record is written only here, so a refusal or a help text leaves it as it was.
    options = command->options;
    return std::nullopt;
}

}  // namespace whetstone
