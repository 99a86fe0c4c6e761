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

// A target time: a finite decimal number within the limits.
std::string check_seconds(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start || *end != '\0' || !std::isfinite(value) || value < seconds_minimum ||
        value > seconds_maximum) {
        char message[160];
        std::snprintf(message, sizeof message, "%s is not a number of seconds from %g to %g",
                      text.c_str(), seconds_minimum, seconds_maximum);
        return message;
    }
    return std::string();
}

// A count of runs: a plain decimal integer within the limits, so that 1e9,
// 2.5 or 0x10 are refused rather than read as something else.
std::string check_repeat(const std::string& text)
{
    bool digits = !text.empty();
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits || text.size() > 4 || std::atoi(text.c_str()) < 1 ||
        std::atoi(text.c_str()) > repeat_limit) {
        return text + " is not a whole number of runs from 1 to " + std::to_string(repeat_limit);
    }
    return std::string();
}

// One line: CLI11's messages can span several.
std::string one_line(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int refuse(const std::string& message)
{
    std::fprintf(stderr, "whetstone: %s (see whetstone --help)\n", one_line(message).c_str());
    return 2;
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
    app.add_option("--repeat", options.repeat,
                   "Runs after one calibration (1 to 1000), each with its own\n"
                   "report; more than one ends with statistics")
        ->type_name("N")
        ->check(validator(check_repeat, "RUNS"));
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
                   "Write every run's figures to FILE as one JSON document")
        ->type_name("FILE")
        ->check(validator(check_file_name, "FILE"));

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

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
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
    options.compare = compare->parsed();
    if (options.compare) return -1;
    if (show_version) {
        std::fputs(version_text().c_str(), stdout);
        return 0;
    }
    if (threads_option->count() > 0) {
        const std::string refused =
            choose_thread_cpus(threads, usable_cpu_list(), options.thread_cpus);
        if (!refused.empty()) return refuse("--threads: " + refused);
        if (options.repeat > 1) return refuse("--threads cannot be combined with --repeat");
    }
    if (!options.no_results && !options.json_file.empty() &&
        same_file(options.results_file, options.json_file)) {
        return refuse("--json names the results file itself, " + options.json_file);
    }
    return -1;
}
