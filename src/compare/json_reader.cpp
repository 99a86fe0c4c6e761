#include "json_reader.h"
#include "output/text.h"
#include "driver/figure_text.h"
#include "driver/report_layout.h"
#include "output/verdict_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <streambuf>
#include <vector>

namespace whetstone {

using nlohmann::json;

namespace {

// Caps on what a document can put into a report: most_lines bounds the self-check lines and the
// thread and rank lists, longest_line is the limit passed for one line's text.
const size_t most_lines = 1024;
const size_t longest_line = 256;

// Null stands for a missing key and for a value that is not an object, so lookups can be chained.
// The pointer leads into the document and is good only while that lives unchanged.
const json* member(const json& object, const char* key)
{
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Our own export in Google Benchmark's format: its "benchmarks" list named
// "whetstone/...", beside a "context".
bool is_google_benchmark_export(const json& document)
{
    const json* benchmarks = member(document, "benchmarks");
    if (!member(document, "context") || !benchmarks || !benchmarks->is_array() ||
        benchmarks->empty())
        return false;
    const json* name = member(benchmarks->front(), "name");
    return name && name->is_string() &&
           name->get_ref<const std::string&>().rfind("whetstone/", 0) == 0;
}

// Numbers are taken through pointers to the stored value rather than
// through the library's converting getters, whose conversions of unsigned
// 64-bit integers to double would run on the x87 unit in 32-bit builds.
bool integer_of(const json* value, long long& out)
{
    if (!value) return false;
    // Unsigned first: the library lends an unsigned value out as a signed one too.
    if (const auto* whole = value->get_ptr<const json::number_unsigned_t*>()) {
        // A value above LLONG_MAX does not fit the signed 64-bit result and counts as no integer;
        // out is left alone.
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
    // A missing value fails, while a stored null succeeds as NaN; a run is skipped for the first
    // but not for the second.
    if (!value) return false;
    if (value->is_null()) {
        out = std::nan("");
        return true;
    }
    if (const auto* real = value->get_ptr<const json::number_float_t*>()) {
        out = *real;
        return true;
    }
    // 7 becomes 3 * 2.0 + 1 = 7: the shift drops the lowest bit and the second term puts it back.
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
    // Without a readable "pass" for the run itself, the thread and rank lists are not looked at
    // either.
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
                // One failing thread or rank marks the whole run as differed, even where the run's
                // own "pass" is true.
                report.self_check = SelfCheck::differed;
            }
        }
    }
    // A cluster run's slow ranks: shown beside the self-check, which they leave as it is.
    if (const json* ranks = member(run, "ranks"); ranks && ranks->is_array()) {
        for (const json& entry : *ranks) {
            long long number = 0;
            const json* slow = member(entry, "slow");
            // The type is checked before get<bool>, which throws for a value of another type.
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

// A cluster run's ranks, each a small record: a bounded number of them, so
// that a document of a large job is still read in little memory.
void read_rank_records(const json& run, StoredReport& report)
{
    const json* ranks = member(run, "ranks");
    if (!ranks || !ranks->is_array()) return;
    for (const json& entry : *ranks) {
        long long number = 0;
        if (!integer_of(member(entry, "rank"), number) || number < 0 || number > INT_MAX ||
            report.rank_records.size() >= most_stored_ranks)
            continue;
        StoredRank rank;
        rank.rank = static_cast<int>(number);
        rank.host = text_of(member(entry, "host"), 64);
        if (long long cpu = 0; integer_of(member(entry, "cpu"), cpu) && cpu >= 0 && cpu < 1000000)
            rank.cpu = static_cast<int>(cpu);
        if (!figure_of(member(entry, "mwips"), rank.mwips)) rank.mwips = std::nan("");
        if (double share = 0; figure_of(member(entry, "cpu_share"), share) && std::isfinite(share))
            rank.cpu_share = share;
        const auto flag = [&entry](const char* key) {
            const json* value = member(entry, key);
            return value && value->is_boolean() && value->get<bool>();
        };
        rank.slow = flag("slow");
        rank.estimate = rank.slow && flag("estimate");
        bool pass = true;
        rank.differed =
            (passed(member(entry, "self_check"), pass) && !pass) || flag("results_differed");
        report.rank_records.push_back(std::move(rank));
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
    if (const json* fingerprint = member(document, "fingerprint"))
        report.cpu_brand = trimmed(text_of(member(*fingerprint, "cpu_brand"), 200));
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

}  // namespace

namespace {

// The user's --context pairs: a JSON document keeps them as an object.
void read_user_context(const json& document, StoredReport& report)
{
    const json* context = member(document, "user_context");
    if (!context || !context->is_object()) return;
    for (auto pair = context->begin(); pair != context->end() && report.context.size() < 64;
         ++pair) {
        if (const auto* value = pair.value().get_ptr<const json::string_t*>())
            report.context.emplace_back(printable(pair.key(), 200), printable(*value, 200));
    }
}

// A run's own verdict, as the note line its report would carry, and the
// CPU of a run of --each-cpu, as its report names it.
void read_verdict_and_cpu(const json& run, StoredReport& report)
{
    const json* verdict = member(run, "verdict");
    const std::string result = text_of(verdict ? member(*verdict, "result") : nullptr, 16);
    if (result == "valid" || result == "estimate") {
        RunVerdict read;
        read.valid = result == "valid";
        if (const json* reasons = member(*verdict, "reasons"); reasons && reasons->is_array())
            for (const json& reason : *reasons)
                if (reason.is_string() && read.reasons.size() < 16)
                    read.reasons.push_back(text_of(&reason, longest_line));
        report.notes.push_back(verdict_report_note(read));
    }
    if (long long cpu = 0; integer_of(member(run, "cpu"), cpu) && cpu >= 0 && cpu < 1000000)
        report.notes.push_back(std::string(report_note_cpu) + std::to_string(cpu));
}

// The run's own parts; the document's (its machine, build, settings,
// label), which a document may give after its runs, are added at its end.
std::optional<StoredReport> run_report(const json& run, size_t i, const std::string& file,
                                       const WarningSink& on_warning)
{
    StoredReport report;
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
    }
    if (!complete) {
        on_warning(ReadWarning{file, 0,
                               "skipped run " + std::to_string(i + 1) +
                                   ": its summary figures are missing or not numbers"});
        return std::nullopt;
    }
    if (const json* date = member(run, "run_date"); date && date->is_string())
        report.date_text = text_of(date, 64);
    if (const json* verdict = member(run, "verdict"))
        report.estimate = text_of(member(*verdict, "result"), 16) == verdict_estimate_word;
    read_self_check(run, report);
    read_verdict_and_cpu(run, report);
    read_rank_records(run, report);
    return report;
}

// A run's report: the document's parts, then the run's own, and the
// figures' texts.
StoredReport with_document_parts(StoredReport&& run, const StoredReport& common)
{
    StoredReport report = common;
    report.run_index = run.run_index;
    std::copy(std::begin(run.figures), std::end(run.figures), std::begin(report.figures));
    if (!run.date_text.empty()) report.date_text = std::move(run.date_text);
    report.estimate = run.estimate;
    report.notes.insert(report.notes.end(), run.notes.begin(), run.notes.end());
    report.self_check = run.self_check;
    report.differing_tests = std::move(run.differing_tests);
    report.differing_threads = std::move(run.differing_threads);
    report.differing_ranks = std::move(run.differing_ranks);
    report.slow_ranks = std::move(run.slow_ranks);
    report.estimated_slow_ranks = std::move(run.estimated_slow_ranks);
    report.self_check_lines = std::move(run.self_check_lines);
    report.rank_records = std::move(run.rank_records);
    for (int k = 0; k < summary_figure_count; ++k) {
        char figure_text[figure_text_size];
        format_figure(report.figures[k], figure_text);
        report.figure_texts[k] = figure_text;
    }
    return report;
}

// A value built from the parser's events, as the library's own document
// parser builds one; the containers being filled are kept on a stack.
class ValueBuilder {
public:
    template <typename Value>
    void add(Value&& value)
    {
        place(json(std::forward<Value>(value)));
    }
    void open(json container) { open_.push_back(place(std::move(container))); }
    void close() { open_.pop_back(); }
    void key(const std::string& name) { key_ = name; }
    bool done() const { return open_.empty(); }
    json take()
    {
        json value = std::move(root_);
        root_ = json();
        return value;
    }

private:
    json* place(json value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        json& slot = container[key_];
        slot = std::move(value);
        return &slot;
    }

    json root_;
    std::vector<json*> open_;
    std::string key_;
};

// The members the reader looks at, of the document and of each run; the
// others (each run's loops and conditions, the statistics) are passed over
// unbuilt. "fingerprint" gives the processor's brand; "benchmarks" tells our
// Google Benchmark export, which is no results document, apart.
const char* const document_members[] = {"schema",      "schema_version", "program", "context",
                                        "settings",    "runs",           "label",   "user_context",
                                        "fingerprint", "benchmarks"};
const char* const run_members[] = {"index",   "run_date", "summary", "self_check",
                                   "verdict", "threads",  "ranks",   "cpu"};

template <size_t count>
bool one_of(const std::string& name, const char* const (&names)[count])
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The parser's events: the document's members other than "runs" are built
// whole (they are small); each run of "runs" is built, read and let go, so
// that a document of any number of runs is read in the memory of one. Depth
// 1 is inside the document, 2 inside "runs", 3 inside a run.
class DocumentEvents : public nlohmann::json_sax<json> {
public:
    using RunSink = std::function<void(const json&, size_t)>;
    explicit DocumentEvents(const RunSink& on_run) : on_run_(on_run) {}

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t&) override { return value(v); }
    bool string(string_t& v) override { return value(std::move(v)); }
    bool binary(binary_t& v) override { return value(json::binary(v)); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override
    {
        if (skip_depth_ > 0) return true;
        if (depth_ == 1) {
            member_ = name;
            skip_next_ = !one_of(name, document_members);
        } else if (in_runs_ && depth_ == 3) {
            skip_next_ = !one_of(name, run_members);
            if (!skip_next_) builder_.key(name);
        } else if (building_) {
            builder_.key(name);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& failure) override
    {
        error_ = printable(failure.what(), 160);
        if (const auto* parse = dynamic_cast<const json::parse_error*>(&failure))
            error_byte_ = parse->byte;
        return false;
    }

    const json& document() const { return document_; }
    bool runs_array() const { return runs_array_; }
    const std::string& error() const { return error_; }
    size_t error_byte() const { return error_byte_; }

private:
    // A value at `depth_`: a member of the document, a run that is not an
    // object, or a part of one being built.
    template <typename Value>
    bool value(Value&& v)
    {
        if (skip_depth_ > 0) return true;
        if (skip_next_) {
            skip_next_ = false;
        } else if (depth_ == 1) {
            document_[member_] = json(std::forward<Value>(v));
        } else if (in_runs_ && depth_ == 2) {
            on_run_(json(std::forward<Value>(v)), runs_++);
        } else if (building_) {
            builder_.add(std::forward<Value>(v));
        }
        return true;
    }

    bool open(json container)
    {
        ++depth_;
        if (skip_depth_ > 0) return true;
        if (skip_next_) {
            skip_next_ = false;
            skip_depth_ = depth_;
            return true;
        }
        if (depth_ == 1) {
            document_ = json::object();
            return true;
        }
        if (depth_ == 2 && member_ == "runs" && container.is_array()) {
            in_runs_ = runs_array_ = true;
            document_.erase("runs");
            return true;
        }
        building_ = true;
        builder_.open(std::move(container));
        return true;
    }

    bool close()
    {
        if (skip_depth_ > 0) {
            if (depth_ == skip_depth_) skip_depth_ = 0;
            --depth_;
            return true;
        }
        --depth_;
        if (in_runs_ && depth_ == 1) {
            in_runs_ = false;
            return true;
        }
        if (!building_) return true;
        builder_.close();
        if (!builder_.done()) return true;
        building_ = false;
        if (in_runs_)
            on_run_(builder_.take(), runs_++);
        else
            document_[member_] = builder_.take();
        return true;
    }

    const RunSink& on_run_;
    json document_ = json::object();
    std::string member_;
    int depth_ = 0;
    bool in_runs_ = false;
    bool runs_array_ = false;
    size_t runs_ = 0;
    bool building_ = false;
    bool skip_next_ = false;  // the next value belongs to a member passed over
    int skip_depth_ = 0;      // inside one: the depth its container opened at
    ValueBuilder builder_;
    std::string error_;
    size_t error_byte_ = 0;
};

// The stream's text for the parser, counting the lines of what it has
// handed out, so that a syntax error names its line.
class CountingBuffer : public std::streambuf {
public:
    CountingBuffer(std::istream& in, const std::string& already_read)
        : in_(in), chunk_(already_read)
    {
        char* start = chunk_.empty() ? nullptr : &chunk_[0];
        setg(start, start, start + chunk_.size());
    }

    bool failed() const { return failed_; }
    // The line of byte `offset` (counted from 0) of the text handed out,
    // when it is still in the chunk in hand or at its end.
    long line_of(size_t offset) const
    {
        size_t within = offset >= chunk_start_ ? offset - chunk_start_ : 0;
        within = std::min(within, chunk_.size());
        return 1 + lines_before_ +
               static_cast<long>(
                   std::count(chunk_.begin(), chunk_.begin() + static_cast<long>(within), '\n'));
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        lines_before_ += static_cast<long>(std::count(chunk_.begin(), chunk_.end(), '\n'));
        chunk_start_ += chunk_.size();
        chunk_.resize(65536);
        in_.read(&chunk_[0], static_cast<std::streamsize>(chunk_.size()));
        chunk_.resize(static_cast<size_t>(in_.gcount()));
        if (in_.bad()) failed_ = true;
        if (chunk_.empty()) return traits_type::eof();
        setg(&chunk_[0], &chunk_[0], &chunk_[0] + chunk_.size());
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::istream& in_;
    std::string chunk_;
    size_t chunk_start_ = 0;
    long lines_before_ = 0;
    bool failed_ = false;
};

// Why the document as a whole is not read, or "".
std::string document_fault(const json& document, bool runs_array)
{
    long long version = 0;
    if (text_of(member(document, "schema"), 64) != "whetstone-results" &&
        is_google_benchmark_export(document))
        return "a Google Benchmark export of whetstone (--json-format google-benchmark or "
               "--google-benchmark), which its own tools read; compare reads the document of "
               "--json in its default format: write one beside it (--json FILE "
               "--google-benchmark FILE2 in one run) and pass that";
    if (text_of(member(document, "schema"), 64) != "whetstone-results")
        return "a JSON document that is not whetstone results (no \"schema\": "
               "\"whetstone-results\")";
    if (!integer_of(member(document, "schema_version"), version) || version != 1)
        return "whetstone results of a schema version other than 1";
    if (!runs_array) return "whetstone results without \"runs\"";
    return "";
}

}  // namespace

bool read_results_json(std::istream& in, const std::string& already_read, const std::string& file,
                       const ReportSink& on_report, const WarningSink& on_warning)
{
    // The runs' warnings wait with the runs: a document that turns out not
    // to be whetstone results, or broken, gives its one warning alone.
    std::vector<StoredReport> runs;
    std::vector<ReadWarning> run_warnings;
    const WarningSink keep_warning = [&run_warnings](const ReadWarning& warning) {
        run_warnings.push_back(warning);
    };
    const DocumentEvents::RunSink on_run = [&](const json& run, size_t i) {
        if (std::optional<StoredReport> report = run_report(run, i, file, keep_warning))
            runs.push_back(std::move(*report));
    };
    CountingBuffer buffer(in, already_read);
    std::istream text(&buffer);
    DocumentEvents events(on_run);
    bool parsed = false;
    try {
        parsed = json::sax_parse(text, &events);
    } catch (const std::exception& failure) {
        on_warning(ReadWarning{
            file, 1, "skipped: not a JSON document (" + printable(failure.what(), 160) + ")"});
        return !buffer.failed();
    }
    if (buffer.failed()) return false;
    if (!parsed) {
        on_warning(ReadWarning{file, buffer.line_of(events.error_byte()),
                               "skipped: not a JSON document (" + events.error() + ")"});
        return true;
    }
    const json& document = events.document();
    if (const std::string fault = document_fault(document, events.runs_array()); !fault.empty()) {
        on_warning(ReadWarning{file, 1, "skipped: " + fault});
        return true;
    }
    StoredReport common;
    common.file = file;
    read_context(document, common);
    common.label = label_text(text_of(member(document, "label"), 200));
    read_settings(document, common);
    read_user_context(document, common);
    for (const ReadWarning& warning : run_warnings) on_warning(warning);
    for (StoredReport& run : runs) on_report(with_document_parts(std::move(run), common));
    if (runs.empty() && run_warnings.empty())
        on_warning(ReadWarning{file, 0, "no runs in the document"});
    return true;
}

}  // namespace whetstone
