/*
 * Turns the export options into a list of pending files, tries their names, then renders and
 * writes each one from the finished session. The same list has to pass through session_exports,
 * prepare_exports and commit_exports in that order: an entry's AtomicFile learns its name only in
 * prepare, and commit hands it nothing but the text. The option string in each entry also selects
 * its format.
 */
#include "exports.h"
#include "output/openmetrics.h"
#include "output/outputs_text.h"
#include "output/session_tables.h"

#include <sstream>

namespace whetstone {

std::vector<SessionExport> session_exports(const RunOptions& options)
{
    std::vector<SessionExport> exports;
    // An empty name means the option was not given, so it adds no entry.
    const auto add = [&exports](const char* option, const char* what, const std::string& name) {
        if (!name.empty()) exports.push_back(SessionExport{option, what, name, AtomicFile()});
    };
    add("--openmetrics", "OpenMetrics", options.openmetrics_file);
    add("--google-benchmark", "Google Benchmark JSON", options.google_benchmark_file);
    add("--csv", "CSV statistics", options.csv_file);
    add("--markdown", "Markdown statistics", options.markdown_file);
    return exports;
}

bool exports_on_standard_output(const RunOptions& options)
{
    for (const SessionExport& output : session_exports(options))
        if (is_standard_output_name(output.name)) return true;
    return false;
}

namespace {

Failure export_failure(const SessionExport& output, const Failure& problem)
{
    return explained("whetstone: cannot write " + std::string(output.option) + " file " +
                         output.name + ": ",
                     problem);
}

// An option without a branch of its own falls through to OpenMetrics, so a new entry in
// session_exports needs one here too.
std::string export_text(const SessionExport& output, const Session& session,
                        const SessionStatistics& statistics, const std::string& google_benchmark)
{
    // As a std::string, == compares the characters; on the const char* it would compare addresses.
    const std::string option = output.option;
    if (option == "--google-benchmark") return google_benchmark;
    std::ostringstream text;
    if (option == "--csv")
        write_statistics_csv(text, session, statistics);
    else if (option == "--markdown")
        write_statistics_markdown(text, session, statistics);
    else
        write_openmetrics(text, session, statistics);
    return text.str();
}

}  // namespace

Fallible prepare_exports(std::vector<SessionExport>& exports)
{
    for (SessionExport& output : exports) {
        // Stops at the first failure, leaving later entries unprepared, so the list must not go on
        // to commit_exports.
        if (const Fallible problem = output.file.prepare(output.name))
            return export_failure(output, *problem);
    }
    return std::nullopt;
}

Fallible commit_exports(const std::vector<SessionExport>& exports, const Session& session,
                        const SessionStatistics& statistics, const std::string& google_benchmark,
                        std::vector<std::string>& written)
{
    Fallible first;
    for (const SessionExport& output : exports) {
        const Fallible problem =
            output.file.commit(export_text(output, session, statistics, google_benchmark));
        if (problem) {
            // If CSV and Markdown both fail, the CSV failure is returned, and an OpenMetrics file
            // already committed keeps its line in `written`.
            if (!first) first = export_failure(output, *problem);
            continue;
        }
        written.push_back(
            std::string(output.what) + " written to " +
            (is_standard_output_name(output.name) ? standard_output_text : output.name));
    }
    return first;
}

}  // namespace whetstone
