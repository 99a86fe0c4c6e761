// The runs in Google Benchmark's format: names, times per pass, counters,
// repetitions and aggregates as that format's readers expect them.
#include "output/google_benchmark_json.h"
#include "fakes/sample_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

using namespace whetstone;

namespace {

TEST(GoogleBenchmarkJson, EntriesPerRepetitionThenAggregates)
{
    std::vector<BenchmarkFamily> families = benchmark_families({run_of(1), run_of(2)});
    ASSERT_EQ(families.size(), 9u);
    EXPECT_EQ(families[4].name, "whetstone/N5_sin_cos_etc");
    EXPECT_EQ(families[7].name, "whetstone/N8_exp_sqrt_etc");
    EXPECT_EQ(families[8].name, "whetstone/MWIPS");
    EXPECT_EQ(families[0].rate_unit, "MFLOPS");
    EXPECT_EQ(families[2].rate_unit, "MOPS");
    // 2000 passes: loop 1 of the second run took 0.02 s, 10 us a pass.
    EXPECT_DOUBLE_EQ(families[0].ns_per_pass[1], 0.02 * 1e9 / 2000);
    EXPECT_DOUBLE_EQ(families[8].ns_per_pass[0], 0.5 * 1e9 / 2000);
    for (BenchmarkFamily& family : families) {
        family.time_statistics.mean = 7;
        family.time_statistics.median = 8;
        family.time_statistics.stddev = 9;
        family.rate_statistics.median = 10;
    }

    JsonContext context;
    context.date = "2026-12-14T07:00:00+00:00";
    context.host = "alpha";
    context.logical_cpus = 2;
    const auto doc = nlohmann::json::parse(google_benchmark_json(context, "whetstone", families));
    EXPECT_EQ(doc["context"]["host_name"], "alpha");
    EXPECT_EQ(doc["context"]["num_cpus"], 2);
    EXPECT_EQ(doc["context"]["cpu_scaling_enabled"], false);  // no governor known
    for (const auto& [governor, scaling] : {std::pair<const char*, bool>{"powersave", true},
                                            {"schedutil", true},
                                            {"performance", false}}) {
        context.governor = governor;
        EXPECT_EQ(nlohmann::json::parse(google_benchmark_json(
                      context, "whetstone", families))["context"]["cpu_scaling_enabled"],
                  scaling)
            << governor;
    }
    context.governor = "";
    const auto& benchmarks = doc["benchmarks"];
    ASSERT_EQ(benchmarks.size(), 9u * (2 + 3));
    const auto& mwips = benchmarks[8 * 5 + 1];  // MWIPS, second repetition
    EXPECT_EQ(mwips["name"], "whetstone/MWIPS");
    EXPECT_EQ(mwips["run_type"], "iteration");
    EXPECT_EQ(mwips["family_index"], 8);
    EXPECT_EQ(mwips["repetition_index"], 1);
    EXPECT_EQ(mwips["repetitions"], 2);
    EXPECT_EQ(mwips["iterations"], 2000);
    EXPECT_EQ(mwips["time_unit"], "ns");
    EXPECT_DOUBLE_EQ(mwips["real_time"].get<double>(), 1.0 * 1e9 / 2000);
    EXPECT_DOUBLE_EQ(mwips["MWIPS"].get<double>(), 500);
    const char* aggregates[] = {"mean", "median", "stddev"};
    const double times[] = {7, 8, 9};
    for (int a = 0; a < 3; ++a) {
        const auto& entry = benchmarks[2 + a];
        EXPECT_EQ(entry["name"], std::string("whetstone/N1_floating_point_") + aggregates[a]);
        EXPECT_EQ(entry["run_name"], "whetstone/N1_floating_point");
        EXPECT_EQ(entry["run_type"], "aggregate");
        EXPECT_EQ(entry["aggregate_name"], aggregates[a]);
        EXPECT_EQ(entry["real_time"], times[a]);
    }
    EXPECT_EQ(benchmarks[3]["MFLOPS"], 10);

    // One run: no aggregates.
    const auto single = nlohmann::json::parse(
        google_benchmark_json(context, "whetstone", benchmark_families({run_of(1)})));
    EXPECT_EQ(single["benchmarks"].size(), 9u);
    EXPECT_EQ(single["benchmarks"][0]["repetitions"], 1);
}

// A threaded run's totals carry its threads, in the name as that format
// writes it; each CPU of --each-cpu is a benchmark of its own.
TEST(GoogleBenchmarkJson, ThreadsAndEachCpuAsThatFormatHasThem)
{
    JsonContext context;
    const auto threaded = nlohmann::json::parse(
        google_benchmark_json(context, "whetstone", benchmark_families({run_of(1)}, 4)));
    for (const auto& entry : threaded["benchmarks"]) {
        EXPECT_EQ(entry["threads"], 4);
        const std::string name = entry["name"];
        EXPECT_EQ(name.substr(name.size() - 10), "/threads:4") << name;
    }
    EXPECT_EQ(threaded["benchmarks"][8]["name"], "whetstone/MWIPS/threads:4");

    std::vector<BenchmarkFamily> cpus = benchmark_families({run_of(1), run_of(2)}, 1, {3, 7});
    ASSERT_EQ(cpus.size(), 18u);
    EXPECT_EQ(cpus[8].name, "whetstone/MWIPS/cpu:3");
    EXPECT_EQ(cpus[17].name, "whetstone/MWIPS/cpu:7");
    EXPECT_EQ(cpus[17].rate, std::vector<double>{500});
    const auto document = nlohmann::json::parse(google_benchmark_json(context, "whetstone", cpus));
    ASSERT_EQ(document["benchmarks"].size(), 18u);  // no aggregates across CPUs
    for (size_t k = 0; k < 18; ++k) {
        EXPECT_EQ(document["benchmarks"][k]["repetitions"], 1);
        EXPECT_EQ(document["benchmarks"][k]["family_index"], k);
        EXPECT_EQ(document["benchmarks"][k]["threads"], 1);
    }
}

}  // namespace
