#include "json_reader.h"
#include "driver/figure_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace whetstone {

using nlohmann::json;

namespace {

const size_t most_lines = 1024;
const size_t longest_line = 256;

const json* member(const json& object, const char* key)
{
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Numbers are taken through pointers to the stored value rather than
// through the library's converting getters, whose conversions of unsigned
// 64-bit integers to double would run on the x87 unit in 32-bit builds.
bool integer_of(const json* value, long long& out)
{
    if (!value) return false;
    // Unsigned first: the library lends an unsigned value out as a signed one too.
    if (const auto* whole = value->get_ptr<const json::number_unsigned_t*>()) {
        if (*whole > static_cast<json::number_unsigned_t>(LLONG_MAX)) return false;
        out = static_cast<long long>(*whole);
        return true;
    }
    if (const auto* integer = value->get_ptr<const json::number_integer_t*>()) {
        out = *integer;
        return true;
    }
    return false;
}

// A figure: a JSON number, or null for one that was not finite.
bool figure_of(const json* value, double& out)
{
    if (!value) return false;
    if (value->is_null()) {
        out = std::nan("");
        return true;
    }
    if (const auto* real = value->get_ptr<const json::number_float_t*>()) {
        out = *real;
        return true;
    }
    if (const auto* whole = value->get_ptr<const json::number_unsigned_t*>()) {
        // Halved first, so the conversion is a signed one.
        out = static_cast<double>(static_cast<long long>(*whole >> 1)) * 2.0 +
              static_cast<double>(static_cast<int>(*whole & 1));
        return true;
    }
    long long integer = 0;
    if (!integer_of(value, integer)) return false;
    out = static_cast<double>(integer);
    return true;
}

std::string text_of(const json* value, size_t limit)
{
    const auto* text = value ? value->get_ptr<const json::string_t*>() : nullptr;
    return text ? printable(*text, limit) : "";
}

bool passed(const json* self_check, bool& pass)
{
    const json* value = self_check ? member(*self_check, "pass") : nullptr;
    const auto* boolean = value ? value->get_ptr<const json::boolean_t*>() : nullptr;
    if (!boolean) return false;
    pass = *boolean;
    return true;
}

void read_self_check(const json& run, StoredReport& report)
{
    const json* self_check = member(run, "self_check");
    bool pass = false;
    if (!passed(self_check, pass)) return;
    report.self_check = pass ? SelfCheck::passed : SelfCheck::differed;
    if (const json* tests = member(*self_check, "non_standard"); tests && tests->is_array()) {
        for (const json& entry : *tests) {
            long long test = 0;
            if (integer_of(member(entry, "test"), test) && test >= 1 && test <= 8 &&
                report.differing_tests.size() < 8)
                report.differing_tests.push_back(static_cast<int>(test));
        }
    }
    if (const json* lines = member(*self_check, "lines"); lines && lines->is_array()) {
        for (const json& line : *lines) {
            if (line.is_string() && report.self_check_lines.size() < most_lines)
                report.self_check_lines.push_back(text_of(&line, longest_line));
        }
    }
    // The threads of a threaded run, the ranks of a cluster run.
    const struct {
        const char* list;
        const char* number;
        std::vector<int>& differing;
    } units[] = {{"threads", "index", report.differing_threads},
                 {"ranks", "rank", report.differing_ranks}};
    for (const auto& unit : units) {
        const json* list = member(run, unit.list);
        if (!list || !list->is_array()) continue;
        for (const json& entry : *list) {
            long long number = 0;
            bool entry_pass = true;
            if (passed(member(entry, "self_check"), entry_pass) && !entry_pass &&
                integer_of(member(entry, unit.number), number) &&
                unit.differing.size() < most_lines) {
                unit.differing.push_back(static_cast<int>(number));
                report.self_check = SelfCheck::differed;
            }
        }
    }
    // A cluster run's slow ranks: shown beside the self-check, which they leave as it is.
    if (const json* ranks = member(run, "ranks"); ranks && ranks->is_array()) {
        for (const json& entry : *ranks) {
            long long number = 0;
            const json* slow = member(entry, "slow");
            if (!slow || !slow->is_boolean() || !slow->get<bool>() ||
                !integer_of(member(entry, "rank"), number) ||
                report.slow_ranks.size() >= most_lines)
                continue;
            report.slow_ranks.push_back(static_cast<int>(number));
            // Documents of earlier versions have no "estimate": never an estimate.
            const json* estimate = member(entry, "estimate");
            if (estimate && estimate->is_boolean() && estimate->get<bool>())
                report.estimated_slow_ranks.push_back(static_cast<int>(number));
        }
    }
}

// Eight hexadecimal digits, as the context writes a code.
std::optional<uint32_t> code_of(const json* value)
{
    const std::string text = text_of(value, 16);
    char* end = nullptr;
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::strtoul(text.c_str(), &end, 16));
}

// The processor of the context's "cpu": its vendor, codes and clock, with the
// clock's source where the document names it. None for a processor the
// context does not identify (no vendor: a processor without CPUID).
std::optional<CpuLine> cpu_of(const json* cpu)
{
    const std::string vendor = cpu ? text_of(member(*cpu, "vendor"), system_line_size - 1) : "";
    const std::optional<uint32_t> features = cpu ? code_of(member(*cpu, "features_code")) : 0;
    const std::optional<uint32_t> model = cpu ? code_of(member(*cpu, "model_code")) : 0;
    long long mhz = 0;
    if (vendor.empty() || !features || !model || !integer_of(member(*cpu, "mhz"), mhz) || mhz < 0 ||
        mhz > UINT32_MAX)
        return std::nullopt;
    CpuLine line;
    line.form = CpuLineForm::identified;
    std::snprintf(line.vendor, sizeof line.vendor, "%s", vendor.c_str());
    line.features_code = *features;
    line.model_code = *model;
    line.mhz = static_cast<uint32_t>(mhz);
    const std::optional<ClockSource> source =
        clock_source_from_name(text_of(member(*cpu, "clock_source"), 64).c_str());
    line.clock_source = source         ? *source
                        : line.mhz > 0 ? ClockSource::time_stamp_counter
                                       : ClockSource::none;
    return line;
}

void read_context(const json& document, StoredReport& report)
{
    const json* context = member(document, "context");
    if (!context) return;
    report.date_text = text_of(member(*context, "date"), 64);
    report.host = text_of(member(*context, "host"), 200);
    report.os_line = text_of(member(*context, "os_line"), 200);
    report.cpu_line = text_of(member(*context, "cpu_line"), 200);
    report.memory_line = text_of(member(*context, "memory_line"), 200);
    report.has_system_lines =
        !report.os_line.empty() && !report.cpu_line.empty() && !report.memory_line.empty();
    const json* cpu = member(*context, "cpu");
    report.cpu = cpu_of(cpu);
    // A processor without CPUID, or a document of an earlier version, which
    // names no clock source: the line says what the context does not.
    const std::optional<CpuLine> line = parse_cpu_line(report.cpu_line.c_str());
    if (!report.cpu) {
        report.cpu = line;
    } else if (!member(*cpu, "clock_source") && line && line->form == CpuLineForm::identified) {
        report.cpu->clock_source = line->clock_source;
    }
    // The build, so that runs of different builds are not pooled as one group.
    if (const json* program = member(document, "program")) {
        report.build.compiler = text_of(member(*program, "compiler"), 200);
        report.build.flags = text_of(member(*program, "flags"), 200);
        report.build.target = text_of(member(*program, "target"), 200);
        report.build.extended_precision = text_of(member(*program, "extended_precision"), 64);
    }
}

// The settings a report made with the same settings would state in its notes.
void read_settings(const json& document, StoredReport& report)
{
    const json* settings = member(document, "settings");
    if (!settings) return;
    double seconds = 10;
    if (figure_of(member(*settings, "target_seconds"), seconds) && seconds != 10)
        report.target_seconds = seconds;
    long long threads = 1;
    if (integer_of(member(*settings, "threads"), threads) && threads > 1)
        report.threads = static_cast<int>(std::min<long long>(threads, INT_MAX));
    long long ranks = 0;
    if (integer_of(member(*settings, "ranks"), ranks) && ranks > 0)
        report.ranks = static_cast<int>(std::min<long long>(ranks, INT_MAX));
}

long line_of_offset(const std::string& text, size_t offset)
{
    offset = std::min(offset, text.size());
    return 1 + static_cast<long>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

}  // namespace

void read_results_json(const std::string& text, const std::string& file,
                       const ReportSink& on_report, const WarningSink& on_warning)
{
    json document;
    std::string error;
    long error_line = 1;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& failure) {
        error = "not a JSON document (" + printable(failure.what(), 160) + ")";
        error_line = line_of_offset(text, failure.byte);
    } catch (const std::exception& failure) {
        error = "not a JSON document (" + printable(failure.what(), 160) + ")";
    }
    if (error.empty()) {
        const json* schema = member(document, "schema");
        long long version = 0;
        if (text_of(schema, 64) != "whetstone-results") {
            error = "a JSON document that is not whetstone results (no \"schema\": "
                    "\"whetstone-results\")";
        } else if (!integer_of(member(document, "schema_version"), version) || version != 1) {
            error = "whetstone results of a schema version other than 1";
        } else if (const json* runs = member(document, "runs"); !runs || !runs->is_array()) {
            error = "whetstone results without \"runs\"";
        }
    }
    if (!error.empty()) {
        on_warning(ReadWarning{file, error_line, "skipped: " + error});
        return;
    }

    StoredReport common;
    common.file = file;
    read_context(document, common);
    common.label = label_text(text_of(member(document, "label"), 200));
    read_settings(document, common);

    const json& runs = document["runs"];
    long read = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const json& run = runs[i];
        StoredReport report = common;
        long long index = static_cast<long long>(i) + 1;
        integer_of(member(run, "index"), index);
        report.run_index = static_cast<int>(std::clamp(index, 0LL, 1000000000LL));
        const json* summary = member(run, "summary");
        bool complete = summary != nullptr;
        for (int k = 0; complete && k < summary_figure_count; ++k) {
            // A figure left out is one without a value, as null is: the run
            // stays, so a gate says it cannot judge rather than judging the rest.
            const json* value = member(*summary, summary_figure_keys[k]);
            complete = value ? figure_of(value, report.figures[k])
                             : (report.figures[k] = std::nan(""), summary->is_object());
            char figure_text[figure_text_size];
            format_figure(report.figures[k], figure_text);
            report.figure_texts[k] = figure_text;
        }
        if (!complete) {
            on_warning(ReadWarning{file, 0,
                                   "skipped run " + std::to_string(i + 1) +
                                       ": its summary figures are missing or not numbers"});
            continue;
        }
        if (const json* date = member(run, "run_date"); date && date->is_string())
            report.date_text = text_of(date, 64);
        read_self_check(run, report);
        on_report(std::move(report));
        ++read;
    }
    if (read == 0 && runs.empty()) on_warning(ReadWarning{file, 0, "no runs in the document"});
}

}  // namespace whetstone
