/*
 * Builds the results document from the top down: program, context and settings, then the runs,
 * then the parts that are present in this invocation. Thread and rank details are added to a run's
 * object before it joins the list, while the session's verdicts and conditions are written into
 * the finished list, so that step has to follow it. Runs, threaded runs, verdicts, conditions and
 * CPUs are matched by position alone. The ordered JSON type keeps keys as inserted, so the order
 * of the statements is the order in the output.
 */
#include "json_writer.h"
#include "each_cpu_table.h"
#include "text.h"
#include "verdict_text.h"
#include "driver/driver.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

namespace whetstone {

using json = nlohmann::ordered_json;

namespace {

// Shared by the MWIPS and loop statistics and by the cluster's, so a key added here appears in
// each of them.
json statistics_json(const Statistics& s)
{
    return json{{"median", s.median}, {"min", s.min},       {"max", s.max},
                {"mean", s.mean},     {"stddev", s.stddev}, {"spread", s.spread}};
}

const char* unit_of(const RunFigures& run, int n)
{
    // Kind 1 is counted in floating-point operations; any other value falls to MOPS.
    return run.rate_kind[n] == 1 ? "MFLOPS" : "MOPS";
}

json loops_json(const RunFigures& run)
{
    json loops = json::array();
    for (int n = 1; n <= 8; ++n) {
        // The heading is copied so that its trailing blanks can be cut without touching the run's
        // own figures.
        std::string name = run.heading[n];
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // A braced list of pairs that start with a string becomes an object, so this appends one
        // object per loop, not an array of pairs.
        loops.push_back({{"number", n},
                         {"name", name},
                         {"result", run.result[n]},
                         {"result_text", trimmed_left(run.result_text[n])},
                         {"ops", run.ops[n]},
                         {"seconds", run.seconds[n]},
                         {"rate", run.rate[n]},
                         {"unit", unit_of(run, n)}});
    }
    return loops;
}

json self_check_json(const RunFigures& run)
{
    // Holds the tests that differed, with what was obtained and what was expected; it is an empty
    // array when none did. "pass" below comes from the run's own count and not from the length of
    // this list.
    json non_standard = json::array();
    for (int n = 1; n <= 8; ++n) {
        if (!run.non_standard[n]) continue;
        non_standard.push_back({{"test", n},
                                {"result_text", trimmed_left(run.result_text[n])},
                                {"expected_text", trimmed_left(run.expected_text[n])}});
    }
    json lines = json::array();
    // Just the first self_check_line_count entries are in use, so the loop stops there and not at
    // the array's end.
    for (int k = 0; k < run.self_check_line_count; ++k) lines.push_back(run.self_check_lines[k]);
    return {
        {"pass", run.non_standard_count == 0}, {"non_standard", non_standard}, {"lines", lines}};
}

json run_json(const RunFigures& run, int index)
{
    // The names pair with run.summary by position, so their order must follow that of the figures.
    // If summary_figure_count grew without a new name here, the last pointers would be null and
    // could not serve as keys.
    static const char* const summary_names[summary_figure_count] = {
        "mflops_gmean", "vax_mips", "mwips",      "mflops_1", "mflops_2",  "mflops_3",
        "cos_mops",     "exp_mops", "fixpt_mops", "if_mops",  "equal_mops"};
    json summary = json::object();
    for (int k = 0; k < summary_figure_count; ++k) summary[summary_names[k]] = run.summary[k];

    // ISO 8601 with the time zone, as the context's date; the report keeps
    // its own ctime layout.
    return json{{"index", index},
                {"run_date", iso_8601_local(static_cast<std::time_t>(run.run_time))},
                {"loops", loops_json(run)},
                {"mwips", run.mwips},
                {"total_seconds", run.total_seconds},
                {"summary", summary},
                {"self_check", self_check_json(run)}};
}

// A thread's or a rank's own figures and self-check, after `identity`.
json unit_json(json identity, const RunFigures& figures)
{
    // `identity` is taken by value and extended, which keeps the caller's keys, such as index and
    // cpu or rank and host, ahead of the figures.
    identity["mwips"] = figures.mwips;
    identity["seconds"] = figures.total_seconds;
    identity["loops"] = loops_json(figures);
    identity["self_check"] = self_check_json(figures);
    return identity;
}

// The threads of a run: each one's own figures and self-check, with the
// single-thread rating of the same invocation and the scaling.
void add_threads(json& run, const ThreadedRun& threaded)
{
    // Modifies a run that run_json has already filled: its "mwips" and "loops" stay as they are,
    // and the threads' figures stand beside them.
    json threads = json::array();
    for (const ThreadRun& thread : threaded.threads)
        threads.push_back(
            unit_json({{"index", thread.index}, {"cpu", thread.cpu}}, thread.figures));
    run["threads"] = threads;
    run["single_thread_mwips"] = threaded.single_mwips;
    // The single-thread run of the same invocation, loop by loop, beside
    // the totals that are the run's own figures.
    run["single_thread"] = {{"mwips", threaded.single_figures.mwips},
                            {"total_seconds", threaded.single_figures.total_seconds},
                            {"loops", loops_json(threaded.single_figures)},
                            {"self_check", self_check_json(threaded.single_figures)}};
    run["scaling"] = threaded.scaling;
}

// The ranks of a cluster run: each one's host, processor, CPUs and own
// figures, then what rank 0 made of them.
void add_ranks(json& run, const ClusterRun& cluster)
{
    // Besides the full entry per rank, two short lists collect the numbers of the slow and the
    // differing ranks, so a reader need not search the entries. A rank can be in both.
    json ranks = json::array();
    json slow = json::array();
    json differed = json::array();
    for (const RankRun& rank : cluster.ranks) {
        json entry = unit_json({{"rank", rank.rank},
                                {"host", rank.host},
                                {"cpu_line", rank.cpu_line},
                                {"affinity", rank.affinity},
                                {"cpu", rank.cpu}},
                               rank.figures);
        entry["slow"] = rank.slow;
        entry["estimate"] = rank.estimate;
        entry["below_median"] = rank.below_median;
        // The evidence the flag rests on: its wait for its CPU, and the repeat.
        const auto share = [](double waited) { return waited < 0 ? json() : json(waited); };
        // A negative wait is written as null, which keeps it apart from a measured wait of 0.
        entry["waited"] = share(rank.waited);
        // The key is present either way: an object when the cluster run was repeated, otherwise
        // null. The rank's repeat fields are not read without a repeat.
        entry["repeat"] = cluster.repeated ? json{{"mwips", rank.repeat_mwips},
                                                  {"below_median", rank.repeat_below_median},
                                                  {"waited", share(rank.repeat_waited)},
                                                  {"noise", rank.noise}}
                                           : json();
        entry["results_differed"] = rank.results_differed;
        ranks.push_back(entry);
        // The lists hold rank numbers, not positions in the vector.
        if (rank.slow) slow.push_back(rank.rank);
        if (rank.results_differed) differed.push_back(rank.rank);
    }
    run["ranks"] = ranks;
    // "ranks" is a count here, while the run's own "ranks" is the array of entries. The limits are
    // written next to the figures they judge, so the flags can be checked from the document alone.
    run["cluster"] = {{"ranks", cluster.ranks.size()},
                      {"total_mwips", cluster.total_mwips},
                      {"mwips", statistics_json(cluster.mwips)},
                      {"slow_percent", cluster.slow_percent},
                      {"wait_limit", cluster_wait_limit},
                      {"repeated", cluster.repeated},
                      {"repeat_median", cluster.repeated ? json(cluster.repeat_median) : json()},
                      {"slow_ranks", slow},
                      {"differed_ranks", differed}};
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
    return {
        {"result", verdict_word(verdict)}, {"reasons", verdict.reasons}, {"notes", verdict.notes}};
}

json conditions_json(const RunConditions& c)
{
    // A count the system did not give is unknown (null), never a number.
    const auto count = [](int32_t value) { return value < 0 ? json() : json(value); };
    // Zero is a valid count here and is written as 0; a value below zero turns into null.
    return {{"runnable_tasks", count(c.runnable_tasks)},
            {"runnable_others", count(c.runnable_others)},
            {"clock",
             {{"method", "chain of dependent additions"},
              {"mhz_before", c.mhz_before},
              {"mhz_after", c.mhz_after},
              // The lowest of each measurement's ten trials (the figures
              // above are the highest): the estimate's own noise.
              {"mhz_before_lowest_trial", c.mhz_before_lowest},
              {"mhz_after_lowest_trial", c.mhz_after_lowest}}}};
}

json fingerprint_json(const MachineFingerprint& m)
{
    // What the system did not tell is unknown (null), never a made-up 0 or
    // false: a machine has at least one core, and some operating system.
    const auto known = [](int64_t value) { return value > 0 ? json(value) : json(); };
    // Copied to a string first so that an empty name can be told from a given one.
    const std::string os = m.os;
    // Two facts have three states. "smt" follows the threads per core: 2 gives true, 1 gives
    // false, 0 gives null. "boost" is true for 1, false for 0 and null for any other value.
    return {{"host", std::string(m.host_name)},
            {"os", os.empty() ? json() : json(os)},
            {"kernel", std::string(m.kernel)},
            {"cpu_brand", std::string(m.cpu_brand)},
            {"cpu_vendor", std::string(m.cpu_vendor)},
            {"logical_cpus", known(m.logical_cpus)},
            {"physical_cores", known(m.physical_cores)},
            {"threads_per_core", known(m.threads_per_core)},
            {"smt", m.threads_per_core > 0 ? json(m.threads_per_core > 1) : json()},
            {"caches_kb", {{"l1d", m.l1d_kb}, {"l1i", m.l1i_kb}, {"l2", m.l2_kb}, {"l3", m.l3_kb}}},
            {"memory_kb", m.memory_kb > 0 ? json(m.memory_kb) : json()},
            {"governor", std::string(m.governor)},
            {"boost", m.boost == 1   ? json(true)
                      : m.boost == 0 ? json(false)
                                     : json(nullptr)},
            {"hypervisor", m.hypervisor},
            {"hypervisor_vendor", std::string(m.hypervisor_vendor)},
            {"affinity", {{"count", m.usable_cpu_count}, {"cpus", std::string(m.affinity)}}}};
}

void add_session(json& document, const Session& session)
{
    // Label and user context are left out when empty, so a reader has to expect these keys to be
    // missing.
    if (!session.labels.label.empty()) document["label"] = session.labels.label;
    if (!session.labels.context.empty()) {
        json context = json::object();
        for (const auto& pair : session.labels.context) context[pair.first] = pair.second;
        document["user_context"] = context;
    }
    document["fingerprint"] = fingerprint_json(session.machine);
    document["verdict"] = verdict_json(session.verdict);
    // A reference, so the runs are edited in place. The ordered object stores its members in a
    // vector, and a new key in `document` may move them: hence it is taken after the keys above
    // are added and not used once "each_cpu" is.
    json& runs = document["runs"];
    for (size_t k = 0; k < runs.size(); ++k) {
        // Verdicts or conditions may be fewer than the runs; a run beyond their end goes without
        // the key.
        if (k < session.verdicts.size()) runs[k]["verdict"] = verdict_json(session.verdicts[k]);
        if (k < session.conditions.size())
            runs[k]["conditions"] = conditions_json(session.conditions[k]);
    }
    if (session.each_cpu.cpus.empty()) return;
    json cpus = json::array();
    for (size_t k = 0; k < session.each_cpu.cpus.size(); ++k) {
        const CpuRun& run = session.each_cpu.cpus[k];
        // The CPU at position k was measured by run k, so that run is given its CPU number, and
        // "run" below is k + 1 to match the "index" that the runs carry.
        if (k < runs.size()) runs[k]["cpu"] = run.cpu;
        cpus.push_back({{"cpu", run.cpu},
                        {"run", k + 1},
                        {"mwips", run.figures.mwips},
                        {"seconds", run.figures.total_seconds},
                        {"vs_median", run.vs_median},
                        {"slowest", run.slowest},
                        {"fastest", run.fastest},
                        {"below_median", run.below_median},
                        {"flags", cpu_run_flags(run)},
                        {"self_check", self_check_json(run.figures)}});
    }
    document["each_cpu"] = {{"median_mwips", session.each_cpu.median_mwips},
                            {"slow_limit", each_cpu_slow_limit},
                            {"cpus", cpus}};
}

}  // namespace

// Works out the zone's offset by comparing the local and the UTC fields of the same moment, as
// neither call returns it directly.
std::string iso_8601_local(std::time_t moment)
{
    std::tm local{};
    std::tm utc{};
    // Both calls may return the same static buffer, so the local fields are copied before gmtime
    // can overwrite them. A failed call leaves its fields at zero.
    const std::tm* l = std::localtime(&moment);
    if (l) local = *l;
    const std::tm* u = std::gmtime(&moment);
    if (u) utc = *u;
    // Local and UTC dates differ by at most a day, but the day of the year jumps at New Year, so
    // there the year decides. For 01:00 on 1 January against 23:00 UTC on 31 December, days is 1
    // and the offset 1440 - 1320 = 120 minutes, or +02:00.
    int days = local.tm_yday - utc.tm_yday;
    if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
    const int offset =
        days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    // The sign is printed on its own, as division and remainder would both carry it: -210 minutes
    // gives 3 and 30, written -03:30.
    const int magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

// The pointer arguments may be null, and each null one leaves its part out of the document.
std::string results_json(const JsonProgram& program, const JsonContext& context,
                         const JsonSettings& settings, const std::vector<RunFigures>& runs,
                         const SessionStatistics* statistics,
                         const std::vector<ThreadedRun>* threaded, const ClusterRun* cluster,
                         const Session* session)
{
    const SystemDescription& system = context.system;
    json document;
    document["schema"] = "whetstone-results";
    document["schema_version"] = 1;
    document["program"] = {{"name", "whetstone"},
                           {"version", program.version},
                           {"compiler", program.compiler},
                           {"flags", program.flags},
                           {"target", program.target}};
    // The memory figures are bytes shifted right by 10, so 1073741824 becomes 1048576 KB.
    // Character arrays are wrapped in std::string to be written as text.
    document["context"] = {
        {"date", context.date},
        {"host", context.host},
        {"logical_cpus", context.logical_cpus},
        {"os_line", system.os_line},
        {"cpu_line", system.cpu_line},
        {"memory_line", system.memory_line},
        {"os",
         {{"platform_id", system.os_version.dwPlatformId},
          {"major", system.os_version.dwMajorVersion},
          {"minor", system.os_version.dwMinorVersion},
          {"build", system.os_version.dwBuildNumber},
          {"service_pack", std::string(system.os_version.szCSDVersion)}}},
        {"cpu",
         {{"vendor", std::string(system.cpu_vendor)},
          {"features_code", hex8(system.features_code)},
          {"model_code", hex8(system.model_code)},
          {"mhz", system.cpu_mhz}}},
        {"memory",
         {{"total_kb", static_cast<uint64_t>(system.memory_status.ullTotalPhys >> 10)},
          {"free_kb", static_cast<uint64_t>(system.memory_status.ullAvailPhys >> 10)}}}};
    document["settings"] = {{"passes", settings.passes},
                            {"pass_scale", settings.pass_scale},
                            {"target_seconds", settings.target_seconds},
                            {"repeat", settings.repeat},
                            {"threads", settings.threads}};
    if (cluster) document["settings"]["ranks"] = cluster->ranks.size();
    // Present when the number of runs was decided by their stability. "runs" is how many were
    // done, and "stopped" tells whether the target was met or the maximum ended it.
    if (settings.until_stable) {
        const JsonUntilStable& until = *settings.until_stable;
        document["repeat_auto"] = {{"target_ci_pct", until.target_ci_pct},
                                   {"max_repeat", until.max_repeat},
                                   {"runs", settings.runs_done},
                                   {"stopped", until.stable ? "stable" : "max_repeat"},
                                   {"mwips_median", until.mwips.median},
                                   {"mwips_ci_low", until.mwips.low},
                                   {"mwips_ci_high", until.mwips.high},
                                   {"ci_half_width_pct", until.half_width_pct},
                                   {"ci_first_run", until.first_run},
                                   {"trend_p", until.trend_p},
                                   {"text", until.stopped}};
    }
    // These keys appear just for an interrupted session; otherwise "interrupted" is missing, not
    // false.
    if (settings.interrupted) {
        document["interrupted"] = true;
        document["runs_done"] = settings.runs_done;
        document["runs_asked"] = settings.repeat;
    }
    json run_list = json::array();
    for (size_t k = 0; k < runs.size(); ++k) {
        // Indexes in the document start at 1.
        json run = run_json(runs[k], static_cast<int>(k + 1));
        if (threaded && k < threaded->size()) add_threads(run, (*threaded)[k]);
        // A cluster's ranks belong to the first run; later runs get none.
        if (cluster && k == 0) add_ranks(run, *cluster);
        run_list.push_back(run);
    }
    document["runs"] = run_list;
    if (statistics) {
        json loops = json::array();
        for (int n = 1; n <= 8; ++n) {
            // The units are taken from the first run, and are empty strings when there are no
            // runs.
            json entry = {{"number", n}, {"unit", runs.empty() ? "" : unit_of(runs.front(), n)}};
            // Merges the statistics into the entry after its number and unit, which keeps them on
            // one level.
            entry.update(statistics_json(statistics->loops[n]));
            loops.push_back(entry);
        }
        document["statistics"] = {{"mwips", statistics_json(statistics->mwips)}, {"loops", loops}};
    }
    // Must come after "runs" is stored, because it adds keys to those entries.
    if (session) add_session(document, *session);
    // Text read from the system (host name, system files) may hold any bytes:
    // each invalid one becomes U+FFFD rather than stopping the writer.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace whetstone
