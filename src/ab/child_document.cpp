/*
 * Turns the JSON document of one child run into the figures, verdict and build the session keeps
 * for it. The file is read twice: compare's reader supplies the figures and the self-check, then a
 * plain JSON parse picks up what that reader leaves out. Problems come back as text, with an empty
 * string for success.
 */
#include "child_document.h"
#include "compare/read_results.h"
#include "session/verdict.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace whetstone {

using nlohmann::json;

namespace {

// A non-object, a missing key and a value of another type all give an empty string, so callers
// need no checks.
std::string string_member(const json& object, const char* key)
{
    if (!object.is_object()) return "";
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

// `run` should arrive fresh: absent members leave its fields as they were, reasons are appended,
// and a late failure returns after part of it is filled.
std::string read_child_document(const std::string& path, AbRun& run, ChildBuild& build)
{
    std::vector<StoredReport> reports;
    std::string warning;
    const Fallible problem = read_results_file(
        path, [&reports](StoredReport&& report) { reports.push_back(std::move(report)); },
        [&warning](const ReadWarning& w) {
            if (warning.empty()) warning = w.message;
        });
    if (problem) return "its JSON document cannot be read: " + problem->message;
    if (reports.size() != 1)
        return "its JSON document holds no run" + (warning.empty() ? "" : ": " + warning);
    const StoredReport& report = reports.front();
    for (int k = 0; k < summary_figure_count; ++k)
        run.figures[static_cast<size_t>(k)] = report.figures[k];
    // Written as a negated comparison so that NaN is refused along with zero and negatives.
    if (!(report.figures[mwips_figure] > 0)) return "its run has no MWIPS figure";
    run.self_check_passed = report.self_check == SelfCheck::passed;
    run.differing_tests = report.differing_tests;
    run.date = report.date_text;

    // What compare's reader has no use for: the pass count, the run's time,
    // its verdict and the build.
    std::ifstream in(path, std::ios::binary);
    // With exceptions turned off, bad text or a file that did not open gives a discarded value
    // instead of a throw.
    const json document = json::parse(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return "its JSON document is not JSON";
    // value() throws on a non-object, hence the check above. Its fallback covers only an absent
    // key, so a null or mistyped member still needs its own type test.
    const json& settings = document.value("settings", json::object());
    if (settings.is_object()) {
        const auto passes = settings.find("passes");
        if (passes != settings.end() && passes->is_number_integer())
            run.passes = passes->get<int32_t>();
        const auto given = settings.find("passes_given");
        run.passes_given = given != settings.end() && given->is_boolean() && given->get<bool>();
    }
    const json& program = document.value("program", json::object());
    build.version = string_member(program, "version");
    build.compiler = string_member(program, "compiler");
    build.flags = string_member(program, "flags");
    build.target = string_member(program, "target");
    const json& runs = document.value("runs", json::array());
    if (runs.is_array() && !runs.empty() && runs[0].is_object()) {
        const auto seconds = runs[0].find("total_seconds");
        if (seconds != runs[0].end() && seconds->is_number()) run.seconds = seconds->get<double>();
        const json& verdict = runs[0].value("verdict", json::object());
        run.valid = string_member(verdict, "result") == "valid";
        const auto reasons = verdict.is_object() ? verdict.find("reasons") : verdict.end();
        if (verdict.is_object() && reasons != verdict.end() && reasons->is_array())
            for (const json& reason : *reasons)
                if (reason.is_string()) run.reasons.push_back(reason.get<std::string>());
    }
    if (run.passes <= 0) return "its JSON document gives no pass count";
    run.other_reasons = reasons_beyond_target_time(run);
    return "";
}

std::vector<std::string> reasons_beyond_target_time(const AbRun& run)
{
    std::vector<std::string> reasons;
    // rfind from position 0 can match only at the start, so this is a prefix test; the self-check
    // reason must match whole.
    for (const std::string& reason : run.reasons)
        if (reason.rfind(reason_target_time_start, 0) != 0 && reason != reason_self_check_failed)
            reasons.push_back(reason);
    return reasons;
}

}  // namespace whetstone
