/*
 * Turns the figures of the finished runs into the JSON text that Google Benchmark's tools read.
 * benchmark_families turns the runs around, from one record per run to one family per loop plus
 * one for MWIPS, each with a value per run. The caller fills in the families' statistics between
 * the two calls, and google_benchmark_json then writes an entry per repetition followed by the
 * aggregates. Nothing is measured or averaged here: the statistics are copied as they are given.
 */
#include "google_benchmark_json.h"
#include "driver/driver.h"

#include <nlohmann/json.hpp>

namespace whetstone {

using json = nlohmann::ordered_json;
// Names and texts as std::string ("name"s), as in json_writer.cpp: each
// length of a bare literal compiles nlohmann-json's constructors anew.
using namespace std::string_literals;

namespace {

// "N5 sin,cos etc." -> "N5_sin_cos_etc": names without blanks or commas,
// which the tools split on.
std::string benchmark_name(const char* heading)
{
    // Each stretch of other characters becomes one underscore, and none is put at the start. In
    // "N5 sin,cos etc." the final dot first gives "N5_sin_cos_etc_", and the loop at the end takes
    // that underscore off again.
    std::string name;
    for (const char* c = heading; *c; ++c) {
        const bool word =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (word) {
            name += *c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return "whetstone/" + name;
}

// The keys that repetitions and aggregates share. The name is the family's own here; an aggregate
// overwrites it later, while run_name keeps tying it to its family.
json entry(const BenchmarkFamily& family, size_t family_index, size_t repetitions)
{
    return json{{"name"s, family.name},
                {"family_index"s, family_index},
                {"per_family_instance_index"s, 0},
                {"run_name"s, family.name},
                {"repetitions"s, repetitions}};
}

}  // namespace

std::vector<BenchmarkFamily> benchmark_families(const std::vector<RunFigures>& runs)
{
    // Slots 0 to 7 hold loops 1 to 8 and slot 8 holds MWIPS. With no runs the loops stay unnamed,
    // but such families have no repetitions either, so the writer gives no entry for them.
    std::vector<BenchmarkFamily> families(9);
    for (int n = 1; n <= 8 && !runs.empty(); ++n) {
        families[static_cast<size_t>(n - 1)].name = benchmark_name(runs.front().heading[n]);
        families[static_cast<size_t>(n - 1)].rate_unit = rate_unit(runs.front().rate_kind[n]);
    }
    families[8].name = "whetstone/MWIPS";
    families[8].rate_unit = "MWIPS";
    for (const RunFigures& run : runs) {
        // A loop that took 0.5 s over 1000 scaled passes gives 0.5 * 1e9 / 1000 = 500000 ns per
        // pass. A count of zero gives 0 instead of a division by zero.
        const double scaled_passes = static_cast<double>(run.passes) * run.pass_scale;
        for (int n = 1; n <= 9; ++n) {
            // The three vectors grow together, so index r means the same run in each; the writer
            // relies on that.
            BenchmarkFamily& family = families[static_cast<size_t>(n - 1)];
            const double seconds = n <= 8 ? run.seconds[n] : run.total_seconds;
            family.ns_per_pass.push_back(scaled_passes > 0 ? seconds * 1e9 / scaled_passes : 0);
            family.rate.push_back(n <= 8 ? run.rate[n] : run.mwips);
            family.passes.push_back(scaled_passes);
        }
    }
    return families;
}

std::string google_benchmark_json(const JsonContext& context, const std::string& executable,
                                  const std::vector<BenchmarkFamily>& families)
{
    json document;
#ifdef NDEBUG
    const char* build_type = "release";
#else
    const char* build_type = "debug";
#endif
    document["context"s] = {
        {"date"s, context.date},
        {"host_name"s, context.host},
        {"executable"s, executable},
        {"num_cpus"s, context.logical_cpus},
        {"mhz_per_cpu"s, context.system.cpu_mhz},
        // As Google Benchmark has it: a governor other
        // than "performance" scales; unknown is false.
        {"cpu_scaling_enabled"s, !context.governor.empty() && context.governor != "performance"s},
        {"caches"s, json::array()},
        {"library_build_type"s, build_type}};
    json benchmarks = json::array();
    for (size_t f = 0; f < families.size(); ++f) {
        const BenchmarkFamily& family = families[f];
        const size_t repetitions = family.ns_per_pass.size();
        for (size_t r = 0; r < repetitions; ++r) {
            json run = entry(family, f, repetitions);
            run["run_type"s] = "iteration"s;
            run["repetition_index"s] = r;
            run["threads"s] = 1;
            // The count is cut to a whole number (2.5 is written as 2), while the time per pass
            // was worked out from the uncut one.
            run["iterations"s] = static_cast<long long>(family.passes[r]);
            run["real_time"s] = family.ns_per_pass[r];
            run["cpu_time"s] = family.ns_per_pass[r];
            run["time_unit"s] = "ns"s;
            run[family.rate_unit] = family.rate[r];
            benchmarks.push_back(run);
        }
        // A single run has no spread to report, so its family ends with its one repetition.
        if (repetitions < 2) continue;
        // Each member pointer picks the same figure from the time's statistics and from the
        // rate's, which keeps the two in step within an entry.
        const std::pair<const char*, double Statistics::*> aggregates[] = {
            {"mean", &Statistics::mean},
            {"median", &Statistics::median},
            {"stddev", &Statistics::stddev}};
        for (const auto& [aggregate, field] : aggregates) {
            json run = entry(family, f, repetitions);
            run["name"s] = family.name + "_" + aggregate;
            run["run_type"s] = "aggregate"s;
            run["aggregate_name"s] = aggregate;
            run["aggregate_unit"s] = "time"s;
            run["threads"s] = 1;
            // In an aggregate this counts the repetitions it was taken over, not passes.
            run["iterations"s] = repetitions;
            run["real_time"s] = family.time_statistics.*field;
            run["cpu_time"s] = family.time_statistics.*field;
            run["time_unit"s] = "ns"s;
            run[family.rate_unit] = family.rate_statistics.*field;
            benchmarks.push_back(run);
        }
    }
    document["benchmarks"s] = benchmarks;
    // Text read from the system (host name, system files) may hold any bytes:
    // each invalid one becomes U+FFFD rather than stopping the writer.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace whetstone
