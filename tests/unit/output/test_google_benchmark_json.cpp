// The runs in Google Benchmark's format: names, times per pass, counters,
// repetitions and aggregates as that format's readers expect them.
#include "output/google_benchmark_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

using namespace whetstone;

namespace {

// Builds made-up runs, turns them into benchmark families and reads the resulting JSON back
// through a parser. The scale stretches the times and divides the rates, so a run of scale 2 is
// one at half speed, and each expected number follows by hand. Both runs do 20 times 100, or 2000,
// passes.
RunFigures run_of(double scale)
{
    RunFigures run{};
    run.passes = 20;
    run.pass_scale = 100;
    const char* headings[9] = {"",
                               "N1 floating point",
                               "N2 floating point",
                               "N3 if then else",
                               "N4 fixed point",
                               "N5 sin,cos etc.",
                               "N6 floating point",
                               "N7 assignments",
                               "N8 exp,sqrt etc."};
    for (int n = 1; n <= 8; ++n) {
        std::strcpy(run.heading[n], headings[n]);
        run.seconds[n] = 0.01 * n * scale;
        run.rate[n] = 100.0 * n / scale;
        run.rate_kind[n] = n == 1 || n == 2 || n == 6 ? RateKind::mflops : RateKind::mops;
    }
    run.total_seconds = 0.5 * scale;
    run.mwips = 1000 / scale;
    return run;
}

TEST(GoogleBenchmarkJson, EntriesPerRepetitionThenAggregates)
{
    // Eight loops and the whole run make nine families; loop n sits at index n - 1, since the runs
    // count loops from 1.
    std::vector<BenchmarkFamily> families = benchmark_families({run_of(1), run_of(2)});
    ASSERT_EQ(families.size(), 9u);
    // Each stretch of punctuation or spaces in a heading becomes one underscore and none is left
    // at the end, so "N5 sin,cos etc." gives N5_sin_cos_etc.
    EXPECT_EQ(families[4].name, "whetstone/N5_sin_cos_etc");
    EXPECT_EQ(families[7].name, "whetstone/N8_exp_sqrt_etc");
    EXPECT_EQ(families[8].name, "whetstone/MWIPS");
    EXPECT_EQ(families[0].rate_unit, "MFLOPS");
    EXPECT_EQ(families[2].rate_unit, "MOPS");
    // 2000 passes: loop 1 of the second run took 0.02 s, 10 us a pass.
    EXPECT_DOUBLE_EQ(families[0].ns_per_pass[1], 0.02 * 1e9 / 2000);
    // The last family takes its time from the run's total: 0.5 s over 2000 passes is 250000 ns.
    EXPECT_DOUBLE_EQ(families[8].ns_per_pass[0], 0.5 * 1e9 / 2000);
    // These values are not what the two runs would give (the mean for loop 1 would be 7500 ns), so
    // finding them in the document shows that the writer takes the statistics from the families.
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
        // The governor alone changes between these documents; "doc" was made earlier, while none
        // was set.
        context.governor = governor;
        EXPECT_EQ(nlohmann::json::parse(google_benchmark_json(
                      context, "whetstone", families))["context"]["cpu_scaling_enabled"],
                  scaling)
            << governor;
    }
    context.governor = "";
    const auto& benchmarks = doc["benchmarks"];
    // Each family has two repetitions and three aggregates, 45 entries in all.
    ASSERT_EQ(benchmarks.size(), 9u * (2 + 3));
    // A family's five entries stand together, repetitions first, so family 8 starts at 40 and its
    // second repetition is 41.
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
        // Entries 0 and 1 are the first family's repetitions; its aggregates follow at 2, 3 and 4.
        const auto& entry = benchmarks[2 + a];
        EXPECT_EQ(entry["name"], std::string("whetstone/N1_floating_point_") + aggregates[a]);
        EXPECT_EQ(entry["run_name"], "whetstone/N1_floating_point");
        EXPECT_EQ(entry["run_type"], "aggregate");
        EXPECT_EQ(entry["aggregate_name"], aggregates[a]);
        EXPECT_EQ(entry["real_time"], times[a]);
    }
    // Entry 3 is the median, whose counter comes from the rate's statistics and not from the
    // time's.
    EXPECT_EQ(benchmarks[3]["MFLOPS"], 10);

    // One run: no aggregates.
    const auto single = nlohmann::json::parse(
        google_benchmark_json(context, "whetstone", benchmark_families({run_of(1)})));
    EXPECT_EQ(single["benchmarks"].size(), 9u);
    EXPECT_EQ(single["benchmarks"][0]["repetitions"], 1);
}

}  // namespace
