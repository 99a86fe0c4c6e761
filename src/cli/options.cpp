#include "options.h"
#include "compare_options.h"
#include "validators.h"
#include "build_info.h"
#include "../output/atomic_file.h"
#include "../session/cpu_choice.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char examples[] =
    "Examples:\n"
    "  whetstone                          one standard run, report appended to Whets.txt\n"
    "  whetstone --repeat 5 --seconds 2   five runs of about 2 s each, with statistics\n"
    "  whetstone --results lab.txt --json run.json\n"
    "  whetstone --no-results --json run.json --seconds 0.5\n"
    "  whetstone --threads all            the single-thread run, then one thread on every\n"
    "                                     usable CPU at once, with the total and the scaling\n";

// A target time: a plain decimal number within the limits (no exponent, hex,
// inf or nan).
std::string check_seconds(const std::string& text)
{
    const double value = is_plain_decimal(text) ? std::strtod(text.c_str(), nullptr) : -1;
    if (value < seconds_minimum || value > seconds_maximum) {
        char message[160];
        std::snprintf(message, sizeof message, "%s is not a number of seconds from %g to %g",
                      text.c_str(), seconds_minimum, seconds_maximum);
        return message;
    }
    return std::string();
}

std::string check_target_ci(const std::string& text)
{
    const double value = is_plain_decimal(text) ? std::strtod(text.c_str(), nullptr) : 0;
    return value > 0 && value <= 50 ? "" : text + " is not a percentage above 0, at most 50";
}

std::string check_json_format(const std::string& name)
{
    return name == "whetstone" || name == "google-benchmark"
               ? ""
               : name + " is not whetstone or google-benchmark";
}

// One line: CLI11's messages can span several.
std::string one_line(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The command's own name, "whetstone" or "whetstone compare", for its messages.
std::string command_name = "whetstone";

int refuse(const std::string& message)
{
    std::fprintf(stderr, "%s: %s (see %s --help)\n", command_name.c_str(),
                 one_line(message).c_str(), command_name.c_str());
    return 2;
}

// Whether the arguments name the compare subcommand: its name is the first
// argument that is neither an option nor an option's value.
bool names_compare(int argc, const char* const* argv, const CLI::App& app)
{
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--") return false;
        if (argument.rfind("-", 0) != 0) return argument == "compare";
        if (argument.find('=') != std::string::npos) continue;
        const CLI::Option* option = app.get_option_no_throw(argument);
        if (option && option->get_type_size() != 0) ++k;  // its value
    }
    return false;
}

// Whether --help (or -h) is among the arguments: it wins over every error.
bool asks_for_help(int argc, const char* const* argv)
{
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--") return false;
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

// The first option given more than once, or null: every option is taken once.
const CLI::Option* repeated_option(const CLI::App& app)
{
    for (const CLI::Option* option : app.get_options()) {
        if (option->nonpositional() && option->count() > 1) return option;
    }
    return nullptr;
}

}  // namespace

std::string version_text()
{
    return std::string("whetstone ") + whetstone_version + "\n" +
           "compiler: " + whetstone_compiler + "\n" + "flags: " + whetstone_flags + "\n" +
           "target: " + whetstone_target + "\n";
}

int parse_options(int argc, const char* const* argv, Options& options)
{
    CLI::App app("The Whetstone benchmark in double precision: calibrates a run of the eight\n"
                 "loops to a target time, prints each loop's rate and the MWIPS rating, and\n"
                 "appends a report to a results file.",
                 "whetstone");
    app.footer(examples);
    app.get_formatter()->column_width(30);

    bool show_version = false;
    app.add_flag("--version", show_version, "Show the version, compiler, flags and target");
    CLI::Option* repeat =
        app.add_option("--repeat", options.repeat,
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
                    options.repeat_auto = text == "auto";
                    if (options.repeat_auto) text = "30";  // --max-repeat's default
                    return std::string();
                },
                "", "AUTO"));
    int max_repeat = 0;
    CLI::Option* max_repeat_option =
        app.add_option("--max-repeat", max_repeat,
                       "With --repeat auto, the most runs (5 to 1000, default 30)")
            ->type_name("N")
            ->transform(whole_number(5, repeat_limit, "a whole number of runs from 5 to 1000",
                                     "RUNS"))
            ->needs(repeat);
    CLI::Option* target_ci =
        app.add_option_function<std::string>(
               "--target-ci",
               [&options](const std::string& text) {
                   options.target_ci_pct = std::strtod(text.c_str(), nullptr);
               },
               "With --repeat auto, stop when the 95 % interval of the median\n"
               "MWIPS is within +/- PCT per cent of it (default 1)")
            ->type_name("PCT")
            ->check(validator(check_target_ci, "PCT"))
            ->needs(repeat);
    app.add_option("--seconds", options.seconds,
                   "Target time of a run (0.5 to 3600, default 10); any other\n"
                   "than 10 is noted in the report")
        ->type_name("S")
        ->check(validator(check_seconds, "SECONDS"));
    CLI::Option* results = app.add_option("--results", options.results_file,
                                          "Append the reports to FILE instead of Whets.txt")
                               ->type_name("FILE")
                               ->check(validator(check_file_name, "FILE"));
    CLI::Option* no_results = app.add_flag("--no-results", options.no_results, "Write no report");
    results->excludes(no_results);
    app.add_option("--json", options.json_file,
                   "Write every run's figures to FILE as one JSON document\n"
                   "(- for standard output)")
        ->type_name("FILE")
        ->check(validator(check_file_name, "FILE"));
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
    app.add_flag("--quiet", options.quiet,
                 "No console text; errors still go to standard error\n"
                 "(with --json -, the console text goes there instead)");

    std::string threads;
    CLI::Option* threads_option =
        app.add_option("--threads", threads,
                       "After the single-thread run, the loops on N threads at\n"
                       "once, each pinned to its own CPU (1 to the usable CPUs,\n"
                       "or all); reports the total and the scaling")
            ->type_name("N|all");

    CLI::App* compare = add_compare_command(app, options.compare_options);
    for (CLI::Option* option : app.get_options()) {
        if (option->get_name() != "--help") compare->excludes(option);
    }

    const bool comparing = names_compare(argc, argv, app);
    command_name = comparing ? "whetstone compare" : "whetstone";
    if (asks_for_help(argc, argv)) {
        std::fputs((comparing ? compare->help() : app.help()).c_str(), stdout);
        return 0;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs((comparing ? compare->help() : app.help()).c_str(), stdout);
        return 0;
    } catch (const CLI::ArgumentMismatch& error) {
        // "--repeat: 1 required N missing" and "--repeat: At Most 1 required
        // but received 2", said plainly.
        const std::string text = error.what();
        const std::string option = text.substr(0, text.find(':'));
        if (text.find("missing") != std::string::npos) return refuse(option + " needs a value");
        if (text.find("received") != std::string::npos)
            return refuse(option + " is given more than once");
        return refuse(text);
    } catch (const CLI::ParseError& error) {
        return refuse(error.what());
    }
    const CLI::App* commands[] = {&app, compare};
    for (const CLI::App* command : commands) {
        if (const CLI::Option* option = repeated_option(*command))
            return refuse(option->get_name() + " is given more than once");
    }
    options.compare = compare->parsed();
    if (options.compare) return -1;
    if (show_version) {
        std::fputs(version_text().c_str(), stdout);
        return 0;
    }
    if ((max_repeat_option->count() > 0 || target_ci->count() > 0) && !options.repeat_auto)
        return refuse("--max-repeat and --target-ci go with --repeat auto");
    if (max_repeat_option->count() > 0) options.repeat = max_repeat;
    if (threads_option->count() > 0) {
        const std::string refused =
            choose_thread_cpus(threads, usable_cpu_list(), options.thread_cpus);
        if (!refused.empty()) return refuse("--threads: " + refused);
        if (options.repeat > 1) return refuse("--threads cannot be combined with --repeat");
    }
    if (!options.no_results && !options.json_file.empty() &&
        !is_standard_output_name(options.json_file) &&
        same_file(options.results_file, options.json_file)) {
        return refuse("--json names the results file itself, " + options.json_file);
    }
    return -1;
}
