#include "json_writer.h"
#include "each_cpu_table.h"
#include "text.h"
#include "verdict_text.h"
#include "driver/driver.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace whetstone {

using json = nlohmann::ordered_json;
// Names and texts are given as std::string ("name"s): a bare literal's type
// holds its length, and nlohmann-json compiles its constructors anew for each
// length (together with google_benchmark_json.cpp, 0.4 s of this room's build).
using namespace std::string_literals;

namespace {

json statistics_json(const Statistics& s)
{
    return json{{"median"s, s.median},
                {"min"s, s.min},
                {"max"s, s.max},
                {"mean"s, s.mean},
                {"stddev"s, s.stddev},
                {"spread"s, s.spread},
                {"robust_spread"s, s.robust_spread}};
}

const char* unit_of(const RunFigures& run, int n)
{
    return rate_unit(run.rate_kind[n]);
}

json loops_json(const RunFigures& run)
{
    json loops = json::array();
    for (int n = 1; n <= 8; ++n) {
        std::string name = run.heading[n];
        while (!name.empty() && name.back() == ' ') name.pop_back();
        loops.push_back({{"number"s, n},
                         {"name"s, name},
                         {"result"s, run.result[n]},
                         {"result_text"s, trimmed_left(run.result_text[n])},
                         {"ops"s, run.ops[n]},
                         {"seconds"s, run.seconds[n]},
                         {"rate"s, run.rate[n]},
                         {"unit"s, unit_of(run, n)}});
    }
    return loops;
}

json self_check_json(const RunFigures& run)
{
    json non_standard = json::array();
    for (int n = 1; n <= 8; ++n) {
        if (!run.non_standard[n]) continue;
        non_standard.push_back({{"test"s, n},
                                {"result_text"s, trimmed_left(run.result_text[n])},
                                {"expected_text"s, trimmed_left(run.expected_text[n])}});
    }
    json lines = json::array();
    for (int k = 0; k < run.self_check_line_count; ++k) lines.push_back(run.self_check_lines[k]);
    return {
        {"pass"s, run.non_standard_count == 0}, {"non_standard"s, non_standard}, {"lines"s, lines}};
}

json run_json(const RunFigures& run, int index)
{
    static const char* const summary_names[summary_figure_count] = {
        "mflops_gmean", "vax_mips", "mwips",      "mflops_1", "mflops_2",  "mflops_3",
        "cos_mops",     "exp_mops", "fixpt_mops", "if_mops",  "equal_mops"};
    json summary = json::object();
    for (int k = 0; k < summary_figure_count; ++k) summary[summary_names[k]] = run.summary[k];

    // ISO 8601 with the time zone, as the context's date; the report keeps
    // its own ctime layout.
    return json{{"index"s, index},
                {"run_date"s, iso_8601_local(static_cast<std::time_t>(run.run_time))},
                {"loops"s, loops_json(run)},
                {"mwips"s, run.mwips},
                {"total_seconds"s, run.total_seconds},
                {"summary"s, summary},
                {"self_check"s, self_check_json(run)}};
}

// A thread's or a rank's own figures and self-check, after `identity`.
json unit_json(json identity, const RunFigures& figures)
{
    identity["mwips"s] = figures.mwips;
    identity["seconds"s] = figures.total_seconds;
    identity["loops"s] = loops_json(figures);
    identity["self_check"s] = self_check_json(figures);
    return identity;
}

// What a thread got of its CPU: null for each figure the system did not give.
json share_json(const OwnCpuShare& share)
{
    const auto known = [](const std::optional<double>& value) {
        return value ? json(*value) : json();
    };
    return {{"seconds"s, share.seconds},
            {"share"s, known(share.share)},
            {"share_grain"s, share.share_grain},
            {"waited_seconds"s, known(share.waited_seconds)},
            {"steal_seconds"s, known(share.steal_seconds)},
            {"throttled_seconds"s, known(share.throttled_seconds)}};
}

json own_cpu_json(const OwnCpuShare& run, const OwnCpuShare loops[9])
{
    json document = share_json(run);
    json each = json::array();
    for (int n = 1; n <= 8; ++n) {
        json loop = share_json(loops[n]);
        loop["loop"s] = n;
        each.push_back(loop);
    }
    document["loops"s] = each;
    return document;
}

// The threads of a run: each one's own figures and self-check, with the
// single-thread rating of the same invocation and the scaling.
void add_threads(json& run, const ThreadedRun& threaded)
{
    json threads = json::array();
    for (const ThreadRun& thread : threaded.threads) {
        json entry = unit_json({{"index"s, thread.index}, {"cpu"s, thread.cpu}}, thread.figures);
        entry["own_cpu"s] = own_cpu_json(thread.share, thread.loop_share);
        threads.push_back(entry);
    }
    run["threads"s] = threads;
    run["single_thread_mwips"s] = threaded.single_mwips;
    // The single-thread run of the same invocation, loop by loop, beside
    // the totals that are the run's own figures.
    run["single_thread"s] = {{"mwips"s, threaded.single_figures.mwips},
                             {"total_seconds"s, threaded.single_figures.total_seconds},
                             {"loops"s, loops_json(threaded.single_figures)},
                             {"self_check"s, self_check_json(threaded.single_figures)}};
    run["scaling"s] = threaded.scaling;
}

// Text read from the system (host name, system files) may hold any bytes:
// each invalid one becomes U+FFFD rather than stopping the writer.
std::string dumped(const json& value)
{
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Where the ranks' array goes in the document until it is written in: a
// string value, which the dump shows as below, quotes and all. No text of
// the document can read so, as a string's own quotes are escaped.
const char ranks_placeholder[] = "\x01ranks\x01";
const char ranks_placeholder_dumped[] = "\"\\u0001ranks\\u0001\"";

// The ranks of a cluster run: each one's host, processor, CPUs and own
// figures, then what rank 0 made of them. Each rank's entry is dumped as it
// is made, into `ranks_text`, rather than held as a tree in the document:
// at 10,000 ranks the tree took several times the text's memory.
void add_ranks(json& run, const ClusterRun& cluster, std::string& ranks_text)
{
    ranks_text.clear();
    json slow = json::array();
    json differed = json::array();
    for (const RankRun& rank : cluster.ranks) {
        json entry = unit_json({{"rank"s, rank.rank},
                                {"host"s, rank.host},
                                {"cpu_line"s, rank.cpu_line},
                                {"affinity"s, rank.affinity},
                                {"cpu"s, rank.cpu},
                                {"node"s, rank.node},
                                {"affinity_sharers"s, rank.affinity_sharers},
                                {"shares_cpu"s, rank.shares_cpu}},
                               rank.figures);
        entry["slow"s] = rank.slow;
        entry["estimate"s] = rank.estimate;
        entry["below_median"s] = rank.below_median;
        // The evidence the flag rests on: its wait for its CPU, and the repeat.
        const auto share = [](double waited) { return waited < 0 ? json() : json(waited); };
        entry["waited"s] = share(rank.waited);
        entry["cpu_share"s] = share(rank.cpu_share);
        entry["repeat"s] = rank.repeated ? json{{"mwips"s, rank.repeat_mwips},
                                                {"below_median"s, rank.repeat_below_median},
                                                {"waited"s, share(rank.repeat_waited)},
                                                {"noise"s, rank.noise}}
                                         : json();
        entry["results_differed"s] = rank.results_differed;
        ranks_text += (ranks_text.empty() ? "" : ",\n") + dumped(entry);
        if (rank.slow) slow.push_back(rank.rank);
        if (rank.results_differed) differed.push_back(rank.rank);
    }
    run["ranks"s] = ranks_placeholder;
    run["cluster"s] = {{"ranks"s, cluster.ranks.size()},
                       {"total_mwips"s, cluster.total_mwips},
                       {"mwips"s, statistics_json(cluster.mwips)},
                       {"slow_percent"s, cluster.slow_percent},
                       {"wait_limit"s, cluster_wait_limit},
                       {"share_limit"s, cluster_share_limit},
                       {"repeated"s, cluster.repeated},
                       {"repeat_median"s, cluster.repeated ? json(cluster.repeat_median) : json()},
                       {"slow_ranks"s, slow},
                       {"differed_ranks"s, differed}};
}

std::string hex8(uint32_t value)
{
    // The precision of 8 pads with zeros: 0x6F1 becomes "000006F1". Eight digits and the
    // terminator fit well within the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%8.8X", static_cast<unsigned>(value));
    return text;
}

json verdict_json(const RunVerdict& verdict)
{
    return {{"result"s, verdict_word(verdict)},
            {"reasons"s, verdict.reasons},
            {"notes"s, verdict.notes}};
}

json conditions_json(const RunConditions& c)
{
    // A count the system did not give is unknown (null), never a number.
    const auto count = [](int32_t value) { return value < 0 ? json() : json(value); };
    return {{"runnable_tasks"s, count(c.runnable_tasks)},
            {"runnable_others"s, count(c.runnable_others)},
            {"clock"s,
             {{"method"s, "chain of dependent additions"s},
              {"mhz_before"s, c.mhz_before},
              {"mhz_after"s, c.mhz_after},
              // The lowest of each measurement's ten trials (the figures
              // above are the highest): the estimate's own noise.
              {"mhz_before_lowest_trial"s, c.mhz_before_lowest},
              {"mhz_after_lowest_trial"s, c.mhz_after_lowest},
              // The share of its CPU each measurement had.
              {"share_before"s, share_json(c.clock_share_before)["share"s]},
              {"share_after"s, share_json(c.clock_share_after)["share"s]}}},
            {"own_cpu"s, own_cpu_json(c.share, c.loop_share)}};
}

json fingerprint_json(const MachineFingerprint& m)
{
    // What the system did not tell is unknown (null), never a made-up 0 or
    // false: a machine has at least one core, and some operating system.
    const auto known = [](int64_t value) { return value > 0 ? json(value) : json(); };
    const std::string os = m.os;
    return {{"host"s, std::string(m.host_name)},
            {"os"s, os.empty() ? json() : json(os)},
            {"kernel"s, std::string(m.kernel)},
            {"cpu_brand"s, std::string(m.cpu_brand)},
            {"cpu_vendor"s, std::string(m.cpu_vendor)},
            {"logical_cpus"s, known(m.logical_cpus)},
            {"physical_cores"s, known(m.physical_cores)},
            {"threads_per_core"s, known(m.threads_per_core)},
            {"smt"s, m.threads_per_core > 0 ? json(m.threads_per_core > 1) : json()},
            {"caches_kb"s,
             {{"l1d"s, m.l1d_kb}, {"l1i"s, m.l1i_kb}, {"l2"s, m.l2_kb}, {"l3"s, m.l3_kb}}},
            {"memory_kb"s, m.memory_kb > 0 ? json(m.memory_kb) : json()},
            {"governor"s, std::string(m.governor)},
            {"boost"s, m.boost == 1   ? json(true)
                       : m.boost == 0 ? json(false)
                                      : json(nullptr)},
            {"hypervisor"s, m.hypervisor},
            {"hypervisor_vendor"s, std::string(m.hypervisor_vendor)},
            {"affinity"s, {{"count"s, m.usable_cpu_count}, {"cpus"s, std::string(m.affinity)}}}};
}

void add_session(json& document, const Session& session)
{
    if (!session.labels.label.empty()) document["label"s] = session.labels.label;
    if (!session.labels.context.empty()) {
        json context = json::object();
        for (const auto& pair : session.labels.context) context[pair.first] = pair.second;
        document["user_context"s] = context;
    }
    document["fingerprint"s] = fingerprint_json(session.machine);
    document["verdict"s] = verdict_json(session.verdict);
    json& runs = document["runs"s];
    for (size_t k = 0; k < runs.size(); ++k) {
        if (k < session.verdicts.size()) runs[k]["verdict"s] = verdict_json(session.verdicts[k]);
        if (k < session.conditions.size())
            runs[k]["conditions"s] = conditions_json(session.conditions[k]);
    }
    if (session.each_cpu.cpus.empty()) return;
    json cpus = json::array();
    for (size_t k = 0; k < session.each_cpu.cpus.size(); ++k) {
        const CpuRun& run = session.each_cpu.cpus[k];
        if (k < runs.size()) runs[k]["cpu"s] = run.cpu;
        cpus.push_back({{"cpu"s, run.cpu},
                        {"run"s, k + 1},
                        {"mwips"s, run.figures.mwips},
                        {"seconds"s, run.figures.total_seconds},
                        {"vs_median"s, run.vs_median},
                        {"slowest"s, run.slowest},
                        {"fastest"s, run.fastest},
                        {"below_median"s, run.below_median},
                        {"flags"s, cpu_run_flags(run)},
                        {"self_check"s, self_check_json(run.figures)}});
    }
    document["each_cpu"s] = {{"median_mwips"s, session.each_cpu.median_mwips},
                             {"slow_limit"s, each_cpu_slow_limit},
                             {"cpus"s, cpus}};
}

// The document's text, and its end of line, with the ranks' entries in the
// placeholder's place, each line indented to its depth there; made in one
// string, as at 10,000 ranks each copy is tens of megabytes.
std::string with_ranks(const std::string& text, const std::string& ranks_text)
{
    const size_t at = text.find(ranks_placeholder_dumped);
    if (at == std::string::npos) return text + "\n";
    const size_t line = text.rfind('\n', at) + 1;
    const size_t key_indent = text.find_first_not_of(' ', line) - line;
    const std::string inner = "\n" + std::string(key_indent + 2, ' ');
    const size_t lines =
        static_cast<size_t>(std::count(ranks_text.begin(), ranks_text.end(), '\n'));
    std::string out;
    out.reserve(text.size() + ranks_text.size() + (lines + 2) * inner.size() + 8);
    out.append(text, 0, at);
    if (ranks_text.empty()) {
        out += "[]";
    } else {
        out += '[';
        out += inner;
        size_t from = 0;
        for (size_t end; (end = ranks_text.find('\n', from)) != std::string::npos; from = end + 1) {
            out.append(ranks_text, from, end - from);
            out += inner;
        }
        out.append(ranks_text, from, std::string::npos);
        out += '\n';
        out.append(key_indent, ' ');
        out += ']';
    }
    out.append(text, at + sizeof ranks_placeholder_dumped - 1, std::string::npos);
    out += '\n';
    return out;
}

}  // namespace

std::string iso_8601_local(std::time_t moment)
{
    std::tm local{};
    std::tm utc{};
    const std::tm* l = std::localtime(&moment);
    if (l) local = *l;
    const std::tm* u = std::gmtime(&moment);
    if (u) utc = *u;
    int days = local.tm_yday - utc.tm_yday;
    if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
    int offset = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    // An offset of a day or more (TZ=UTC-99) is none a reader of ISO 8601
    // takes: the moment is written in UTC then.
    if (offset <= -1440 || offset >= 1440) {
        local = utc;
        offset = 0;
    }
    const int magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

std::string results_json(const JsonProgram& program, const JsonContext& context,
                         const JsonSettings& settings, const std::vector<RunFigures>& runs,
                         const SessionStatistics* statistics,
                         const std::vector<ThreadedRun>* threaded, const ClusterRun* cluster,
                         const Session* session)
{
    const SystemDescription& system = context.system;
    json document;
    document["schema"s] = "whetstone-results";
    document["schema_version"s] = 1;
    document["program"s] = {
        {"name"s, "whetstone"s},         {"version"s, program.version},
        {"compiler"s, program.compiler}, {"flags"s, program.flags},
        {"target"s, program.target},     {"extended_precision"s, program.extended_precision}};
    document["context"s] = {
        {"date"s, context.date},
        {"host"s, context.host},
        {"logical_cpus"s, context.logical_cpus},
        {"os_line"s, system.os_line},
        {"cpu_line"s, system.cpu_line},
        {"memory_line"s, system.memory_line},
        {"os"s,
         {{"platform_id"s, system.os_version.dwPlatformId},
          {"major"s, system.os_version.dwMajorVersion},
          {"minor"s, system.os_version.dwMinorVersion},
          {"build"s, system.os_version.dwBuildNumber},
          {"service_pack"s, std::string(system.os_version.szCSDVersion)}}},
        {"cpu"s,
         {{"vendor"s, std::string(system.cpu_vendor)},
          {"features_code"s, hex8(system.features_code)},
          {"model_code"s, hex8(system.model_code)},
          {"mhz"s, system.cpu_mhz},
          {"clock_source"s, clock_source_name(system.clock_source)}}},
        {"memory"s,
         {{"total_kb"s, static_cast<uint64_t>(system.memory_status.ullTotalPhys >> 10)},
          {"free_kb"s, static_cast<uint64_t>(system.memory_status.ullAvailPhys >> 10)}}}};
    document["settings"s] = {
        {"passes"s, settings.passes},         {"passes_given"s, settings.passes_given},
        {"pass_scale"s, settings.pass_scale}, {"target_seconds"s, settings.target_seconds},
        {"repeat"s, settings.repeat},         {"threads"s, settings.threads}};
    if (cluster) document["settings"s]["ranks"s] = cluster->ranks.size();
    if (settings.until_stable) {
        const JsonUntilStable& until = *settings.until_stable;
        document["repeat_auto"s] = {{"target_ci_pct"s, until.target_ci_pct},
                                    {"max_repeat"s, until.max_repeat},
                                    {"runs"s, settings.runs_done},
                                    {"stopped"s, until.stable ? "stable" : "max_repeat"s},
                                    {"mwips_median"s, until.mwips.median},
                                    {"mwips_ci_low"s, until.mwips.low},
                                    {"mwips_ci_high"s, until.mwips.high},
                                    {"ci_half_width_pct"s, until.half_width_pct},
                                    {"ci_first_run"s, until.first_run},
                                    {"trend_p"s, until.trend_p},
                                    {"drift_p"s, until.drift_p},
                                    {"robust_spread"s, until.spread},
                                    {"text"s, until.stopped}};
    }
    if (settings.interrupted) {
        document["interrupted"s] = true;
        document["runs_done"s] = settings.runs_done;
        document["runs_asked"s] = settings.repeat;
    }
    json run_list = json::array();
    std::string ranks_text;
    for (size_t k = 0; k < runs.size(); ++k) {
        json run = run_json(runs[k], static_cast<int>(k + 1));
        if (threaded && k < threaded->size()) add_threads(run, (*threaded)[k]);
        if (cluster && k == 0) add_ranks(run, *cluster, ranks_text);
        run_list.push_back(run);
    }
    document["runs"s] = run_list;
    if (statistics) {
        json loops = json::array();
        for (int n = 1; n <= 8; ++n) {
            json entry = {{"number"s, n}, {"unit"s, runs.empty() ? "" : unit_of(runs.front(), n)}};
            entry.update(statistics_json(statistics->loops[n]));
            loops.push_back(entry);
        }
        document["statistics"s] = {{"mwips"s, statistics_json(statistics->mwips)},
                                   {"loops"s, loops}};
    }
    if (session) add_session(document, *session);
    if (!cluster) return dumped(document) + "\n";
    return with_ranks(dumped(document), ranks_text);
}

}  // namespace whetstone
