// A cluster run's figures and writers, without MPI: the ranks' tables as rank
// 0 gathers them, then the totals, the median and spread, the slow ranks and
// those whose results differed, in the console, the report and the JSON.
#include "session/cluster.h"
#include "session/run_conditions.h"
#include "output/cluster_table.h"
#include "output/json_writer.h"
#include "driver/driver.h"
#include "driver/report_layout.h"
#include "fakes/fresh_run.h"
#include "loops/loop_table.h"
#include "fakes/loop_table.h"
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

using namespace whetstone;

namespace {

// 1000 passes of 100: a rank that took `seconds` rates 10000 / seconds MWIPS.
const int32_t test_passes = 1000;

// A rank's table: the expected answers (test 5 off when `wrong_n5`), and
// `seconds` spread evenly over the loops.
LoopResultsTable rank_table(double seconds, bool wrong_n5)
{
    // Builds one rank's table through the LoopTable fake. The time is split evenly, so each of the
    // 8 loops takes seconds / 8, and the ops and speeds set below agree with that split.
    LoopTable table;
    table.headings().expected_results().seconds(seconds);
    // Loop n does n million operations in seconds / 8, which is 8 * n / seconds million a second.
    // At 10 seconds loop 1 rates 0.8 and loop 5 rates 4; the totals test relies on these values.
    for (int n = 1; n <= 8; ++n) table.ops(n, 1e6 * n).speed(n, 8 * n / seconds);
    // The added 1.0 makes the answer differ even where the expected value is 0, which a factor
    // alone would leave unchanged.
    if (wrong_n5) table.result(5, table.table().result[5] * 1.5 + 1.0);
    return table.table();
}

ClusterRun cluster_of(const std::vector<double>& mwips, double slow_percent, int wrong_rank = -1,
                      const std::vector<std::string>& hosts = {})
{
    ClusterRun run;
    run.passes = test_passes;
    run.pass_scale = 100;
    run.slow_percent = slow_percent;
    for (size_t k = 0; k < mwips.size(); ++k) {
        RankRun rank;
        rank.rank = static_cast<int>(k);
        rank.host = k < hosts.size() ? hosts[k] : "node" + std::to_string(k / 2);
        // Each host's identity: the first rank named so leads it.
        rank.node = static_cast<int>(k);
        for (const RankRun& earlier : run.ranks)
            if (earlier.host == rank.host) rank.node = std::min(rank.node, earlier.node);
        rank.cpu_line = "CPU test processor";
        rank.affinity = "0-1";
        rank.cpu = static_cast<int>(k % 2);
        rank.waited = 0;  // no other task held its CPU
        rank.results = rank_table(10000 / mwips[k], static_cast<int>(k) == wrong_rank);
        run.ranks.push_back(rank);
    }
    return run;
}

// Collects the flagged ranks from their own flags, in rank order, so that the tests can hold the
// separate count in run.slow_ranks against them.
std::vector<int> slow_ranks_of(const ClusterRun& run)
{
    std::vector<int> slow;
    for (const RankRun& rank : run.ranks)
        if (rank.slow) slow.push_back(rank.rank);
    return slow;
}

// GoogleTest constructs a new fixture for each test, so a change one test makes to `state` does
// not reach the next.
class Cluster : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
        // This has to match the passes cluster_of gives the run, because total_cluster is handed
        // both the state and the run.
        state.passes = test_passes;
    }

    RunState state;
};

// The spread is the highest rating less the lowest, over the median: (1250 - 800) / 1000 = 0.45,
// and (2000 - 500) / 1250 = 1.2. A rank is slow when it lies more than slow_percent below the
// median, so 800 against 1000, 20 % below, is slow at a limit of 19.9 but not at 20. A rank far
// above the median is not flagged.
TEST_F(Cluster, MedianSpreadAndSlowRanks)
{
    const struct {
        std::vector<double> mwips;
        double slow_percent;
        double median, spread, total;
        std::vector<int> slow;
    } cases[] = {
        {{1000, 1000, 800, 1250}, 10, 1000, 0.45, 4050, {2}},
        {{1000, 1000, 800, 1250}, 25, 1000, 0.45, 4050, {}},
        {{1000}, 10, 1000, 0, 1000, {}},               // a cluster of one
        {{500, 2000}, 10, 1250, 1.2, 2500, {0}},       // even count: the middle two's mean
        {{800, 1000, 1000}, 20, 1000, 0.2, 2800, {}},  // exactly at the limit: not slow
        {{800, 1000, 1000}, 19.9, 1000, 0.2, 2800, {0}},
        {{1000, 1000, 1000}, 0, 1000, 0, 3000, {}},  // equal ranks are never slow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.mwips) + " at " + std::to_string(c.slow_percent));
        ClusterRun run = cluster_of(c.mwips, c.slow_percent);
        total_cluster(state, run);
        // The ratings went through seconds and back, so they are compared with a small tolerance
        // and not for equality.
        for (size_t k = 0; k < c.mwips.size(); ++k)
            EXPECT_NEAR(run.ranks[k].mwips, c.mwips[k], 1e-9);
        EXPECT_NEAR(run.mwips.median, c.median, 1e-9);
        EXPECT_NEAR(run.mwips.spread, c.spread, 1e-12);
        EXPECT_NEAR(run.total_mwips, c.total, 1e-9);
        EXPECT_NEAR(run.total_figures.mwips, c.total, 1e-9);
        EXPECT_EQ(slow_ranks_of(run), c.slow);
        // The count and the flags are separate fields and have to agree.
        EXPECT_EQ(run.slow_ranks, static_cast<int>(c.slow.size()));
        // Being slow is not a failure: the answers are right in all these cases, including those
        // with slow ranks.
        EXPECT_EQ(run.failed_ranks, 0);
    }
}

// The ranks run side by side, so their work and rates add up while the time is that of the
// slowest. Here the ranks take 10 s and 20 s: the total is 20 s, with 20 / 8 = 2.5 s for a loop,
// and loop 1 rates 0.8 + 0.4 = 1.2.
TEST_F(Cluster, TotalsSumRatesAndTakeTheSlowestSeconds)
{
    ClusterRun run = cluster_of({1000, 500}, 10);
    total_cluster(state, run);
    EXPECT_NEAR(run.totals.total_seconds, 20, 1e-12);
    EXPECT_NEAR(run.totals.seconds[3], 20.0 / 8, 1e-12);
    EXPECT_NEAR(run.totals.mflops[1], 8 / 10.0 + 8 / 20.0, 1e-12);
    EXPECT_NEAR(run.totals.mops[5], 40 / 10.0 + 40 / 20.0, 1e-12);
    // Loop 4 does 4 million operations on each of the two ranks. The tolerance is wider because
    // the figure is in the millions.
    EXPECT_NEAR(run.totals.ops[4], 8e6, 1e-3);
}

// Follows one run through the flags, the console table, the report and the JSON. Rank 2 is slow
// with right answers and rank 3 is at the median with wrong ones, so a writer that mixes up the
// two conditions fails.
TEST_F(Cluster, DifferedRankIsNamedEverywhereAndOnlyIt)
{
    ClusterRun run = cluster_of({1000, 1000, 700, 1000}, 10, 3, {"a", "a", "b", "b"});
    total_cluster(state, run);
    // Asserted, since the checks that follow make sense only if exactly one rank failed.
    ASSERT_EQ(run.failed_ranks, 1);
    for (const RankRun& rank : run.ranks) EXPECT_EQ(rank.results_differed, rank.rank == 3);
    // rank_table altered the answer of test 5 alone, so exactly one result counts as non-standard.
    EXPECT_EQ(run.ranks[3].figures.non_standard_count, 1);
    EXPECT_TRUE(run.ranks[3].figures.non_standard[5]);
    EXPECT_EQ(run.total_figures.non_standard_count, 0);  // the totals carry rank 0's

    const std::vector<std::string> flagged = flagged_rank_lines(run);
    // Asserted because the next lines index both elements.
    ASSERT_EQ(flagged.size(), 2u);
    EXPECT_EQ(flagged[0], " Rank 2 on b: slow, 30.0% below the median MWIPS");
    EXPECT_EQ(flagged[1], " Rank 3 on b: results differed");
    EXPECT_EQ(ranks_report_note(run),
              " Ranks: 4, total 3700.0 MWIPS, median 1000.0, spread 0.300; hosts a (2), b (2)");

    testing::internal::CaptureStdout();
    write_cluster_table(std::cout, run);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Ranks: 4 on 2 hosts, 1000 passes (x 100) each"), std::string::npos);
    // Each rank needs a row with these exact column widths, so a change of the table's format has
    // to be made here too.
    for (const RankRun& rank : run.ranks) {
        char line[120];
        std::snprintf(line, sizeof line, "%4d  %-30s%-10d%16.3f", rank.rank, rank.host.c_str(),
                      rank.cpu, rank.mwips);
        EXPECT_NE(console.find(line), std::string::npos) << line;
    }
    // Ranks with the same CPU line are gathered into one range instead of being repeated.
    EXPECT_NE(console.find("Ranks 0-3: CPU test processor"), std::string::npos);
    // Ranks 0 and 1 on a, 2 and 3 on b, each on CPUs 0 and 1: none share.
    EXPECT_EQ(ranks_sharing_a_cpu(run), 0);
    EXPECT_EQ(console.find("Warning"), std::string::npos);
    EXPECT_NE(console.find("Slow ranks, more than 10% below the median:\n"
                           "Rank 2 on b: 700.000 MWIPS, 30.0% below the median\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("Rank 3 on b: results differed\n  Test 5 Non-standard result was "),
              std::string::npos)
        << console;
    // One differing rank is enough to withhold this sentence.
    EXPECT_EQ(console.find("Every rank's numeric results were as expected"), std::string::npos);

    state.results_file_name = nullptr;
    ASSERT_TRUE(open_results_file(state));
    // The report takes its own figures from the state, so the totals are put there before the body
    // is written. As they carry rank 0's answers, the report says the results were as expected,
    // and the flagged lines straight after are what tells of ranks 2 and 3.
    state.run_figures = run.total_figures;
    write_cluster_report_body(state, run);
    const std::string report = report_text(state);
    EXPECT_NE(report.find(std::string(results_as_expected) + "\r\n" + flagged[0] + "\r\n" +
                          flagged[1] + "\r\n"),
              std::string::npos)
        << report;
    abandon_results_file(state);

    JsonSettings settings;
    const std::string text =
        results_json({}, {}, settings, {run.total_figures}, nullptr, nullptr, &run);
    // parse throws on malformed text, so this also checks that the output is valid JSON.
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document["settings"]["ranks"], 4);
    const nlohmann::json& entry = document["runs"][0];
    EXPECT_EQ(entry["cluster"]["slow_ranks"], nlohmann::json::array({2}));
    EXPECT_EQ(entry["cluster"]["differed_ranks"], nlohmann::json::array({3}));
    EXPECT_EQ(entry["cluster"]["mwips"]["median"], 1000.0);
    // Asserted because indexing a const json array past its end is undefined behaviour.
    ASSERT_EQ(entry["ranks"].size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const nlohmann::json& rank = entry["ranks"][k];
        EXPECT_EQ(rank["rank"], k);
        EXPECT_EQ(rank["host"], k < 2 ? "a" : "b");
        EXPECT_EQ(rank["slow"], k == 2);
        EXPECT_EQ(rank["results_differed"], k == 3);
        // The self check follows the answers and not the speed: the slow rank 2 still passes.
        EXPECT_EQ(rank["self_check"]["pass"], k != 3);
        EXPECT_EQ(rank["loops"].size(), 8u);
    }
}

// A rank over the limit in the reported run is slow only when it is over it
// again in the repeat that every rank runs; its flag is an estimate when it
// waited for its CPU in either run, or when that could not be read.
TEST_F(Cluster, SlowRanksAreJudgedAgainstTheRunsOwnNoise)
{
    const double unread = -1, not_kept = -2;
    const struct {
        const char* name;
        std::vector<double> first, again;  // MWIPS of each rank; `again` empty: no repeat
        std::vector<double> waited, waited_again;
        std::vector<int> slow, estimate;
        const char* line;  // the report's line of the first slow rank
    } cases[] = {
        {"noise: over the limit once",
         {1000, 1000, 834, 1000},
         {1000, 990, 1010, 1000},
         {0, 0, 0.004, 0},
         {0, 0, 0, 0},
         {},
         {},
         nullptr},
        {"noise: over the limit in the repeat only",
         {1000, 1000, 1000, 1000},
         {1000, 500, 1000, 1000},
         {0, 0, 0, 0},
         {0, 0.5, 0, 0},
         {},
         {},
         nullptr},
        {"slow both times on a quiet CPU",
         {1000, 1000, 700, 1000},
         {1000, 1000, 720, 1000},
         {0, 0, 0.002, 0},
         {0, 0, 0.003, 0},
         {2},
         {},
         " Rank 2 on node1: slow, 30.0% below the median MWIPS, 28.0% in the repeat"},
        {"slow both times, other tasks runnable",
         {1000, 500},
         {1000, 450},
         {0, 0.5},
         {0, 0.55},
         {1},
         {1},
         // The repeat's reference is the ranks within the limit the first time.
         " Rank 1 on node0: slow, 33.3% below the median MWIPS, 55.0% in the repeat (estimate: "
         "other tasks were runnable)"},
        {"runnable in the repeat alone",
         {1000, 1000, 700, 1000},
         {1000, 1000, 600, 1000},
         {0, 0, 0, 0},
         {0, 0, 0.3, 0},
         {2},
         {2},
         " Rank 2 on node1: slow, 30.0% below the median MWIPS, 40.0% in the repeat (estimate: "
         "other tasks were runnable)"},
        {"wait unread",
         {1000, 1000, 700, 1000},
         {1000, 1000, 700, 1000},
         {0, 0, unread, 0},
         {0, 0, 0, 0},
         {2},
         {2},
         " Rank 2 on node1: slow, 30.0% below the median MWIPS, 30.0% in the repeat (estimate: "
         "whether other tasks were runnable could not be read)"},
        {"wait not kept by the system: the rule is not applied",
         {1000, 1000, 700, 1000},
         {1000, 1000, 700, 1000},
         {0, 0, not_kept, 0},
         {0, 0, not_kept, 0},
         {2},
         {},
         " Rank 2 on node1: slow, 30.0% below the median MWIPS, 30.0% in the repeat"},
        {"waited, but not slow: no flag to mark",
         {1000, 1000, 960, 1000},
         {1000, 1000, 950, 1000},
         {0, 0, 0.4, 0},
         {0, 0, 0.4, 0},
         {},
         {},
         nullptr},
        {"no repeat yet: over the limit once",
         {1000, 1000, 700, 1000},
         {},
         {0, 0, 0, 0},
         {},
         {2},
         {},
         " Rank 2 on node1: slow, 30.0% below the median MWIPS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClusterRun run = cluster_of(c.first, 10);
        for (size_t k = 0; k < c.first.size(); ++k) run.ranks[k].waited = c.waited[k];
        total_cluster(state, run);
        std::vector<int> over;
        for (const RankRun& rank : run.ranks)
            if (rank.below_median * 100 > 10) over.push_back(rank.rank);
        EXPECT_EQ(cluster_needs_repeat(run), !over.empty());
        if (!c.again.empty()) {
            std::vector<double> seconds;
            for (double mwips : c.again) seconds.push_back(10000 / mwips);
            add_cluster_repeat(run, seconds, c.waited_again);
            EXPECT_FALSE(cluster_needs_repeat(run));
            for (size_t k = 0; k < c.again.size(); ++k) {
                EXPECT_NEAR(run.ranks[k].repeat_mwips, c.again[k], 1e-9);
                EXPECT_NEAR(run.ranks[k].noise, std::fabs(c.again[k] - c.first[k]) / c.first[k],
                            1e-12);
            }
        }
        EXPECT_EQ(slow_ranks_of(run), c.slow);
        EXPECT_EQ(run.slow_ranks, static_cast<int>(c.slow.size()));
        std::vector<int> estimate;
        for (const RankRun& rank : run.ranks)
            if (rank.estimate) estimate.push_back(rank.rank);
        EXPECT_EQ(estimate, c.estimate);
        const std::vector<std::string> lines = flagged_rank_lines(run);
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// The console names the repeat, each rank's noise and wait, and the rank
// that was over the limit once only; the JSON carries the same evidence.
TEST_F(Cluster, TheRepeatIsShownAndWritten)
{
    ClusterRun run = cluster_of({1000, 1000, 834, 500, 1000}, 10);
    run.ranks[3].waited = 0.5;
    total_cluster(state, run);
    ASSERT_TRUE(cluster_needs_repeat(run));
    add_cluster_repeat(run, {10, 10, 10, 20, 10}, {0, -1, 0, 0.5, 0});
    testing::internal::CaptureStdout();
    write_cluster_table(std::cout, run);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Rank 3 on node1: 500.000 MWIPS, 50.0% below the median, 50.0% in the "
                           "repeat (estimate: other tasks were runnable)\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("A rank was more than 10% below the median: the ranks of 3 hosts ran "
                           "again (median 1000.000)"),
              std::string::npos)
        << console;
    EXPECT_NE(
        console.find("   2          1000.000           0.0%     19.9%        0%             0%"),
        std::string::npos)
        << console;
    EXPECT_NE(
        console.find("   1          1000.000           0.0%      0.0%        0%        unknown"),
        std::string::npos)
        << console;
    EXPECT_NE(console.find("Rank 2 on node1: 16.6% below the median, 0.0% in the repeat: noise, "
                           "not slow"),
              std::string::npos)
        << console;

    JsonSettings settings;
    const nlohmann::json entry = nlohmann::json::parse(
        results_json({}, {}, settings, {run.total_figures}, nullptr, nullptr, &run))["runs"][0];
    EXPECT_EQ(entry["cluster"]["repeated"], true);
    EXPECT_EQ(entry["cluster"]["repeat_median"], 1000.0);
    EXPECT_EQ(entry["cluster"]["wait_limit"], cluster_wait_limit);
    EXPECT_EQ(entry["cluster"]["slow_ranks"], nlohmann::json::array({3}));
    const nlohmann::json& noisy = entry["ranks"][2];
    EXPECT_EQ(noisy["slow"], false);
    EXPECT_EQ(noisy["estimate"], false);
    EXPECT_NEAR(noisy["below_median"].get<double>(), 0.166, 1e-12);
    EXPECT_EQ(noisy["repeat"]["below_median"], 0.0);
    EXPECT_NEAR(noisy["repeat"]["noise"].get<double>(), 166.0 / 834, 1e-12);
    const nlohmann::json& hog = entry["ranks"][3];
    EXPECT_EQ(hog["slow"], true);
    EXPECT_EQ(hog["estimate"], true);
    EXPECT_EQ(hog["waited"], 0.5);
    EXPECT_EQ(hog["repeat"]["waited"], 0.5);
    EXPECT_TRUE(entry["ranks"][1]["repeat"]["waited"].is_null());

    // Without a repeat there is no repeat to show.
    ClusterRun quiet = cluster_of({1000, 1000}, 10);
    total_cluster(state, quiet);
    const nlohmann::json plain = nlohmann::json::parse(
        results_json({}, {}, settings, {quiet.total_figures}, nullptr, nullptr, &quiet))["runs"][0];
    EXPECT_EQ(plain["cluster"]["repeated"], false);
    EXPECT_TRUE(plain["cluster"]["repeat_median"].is_null());
    EXPECT_TRUE(plain["ranks"][0]["repeat"].is_null());
    EXPECT_EQ(plain["ranks"][0]["waited"], 0.0);
}

// The share of a run a rank waited for its CPU, from its wait before and after.
TEST_F(Cluster, WaitedShareOfARun)
{
    // The waits are in nanoseconds and the run in seconds: 250000000 ns is 0.25 s, half of a run
    // of 0.5 s.
    EXPECT_DOUBLE_EQ(waited_share(1000000, 251000000, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(waited_share(0, 0, 0.5), 0);
    EXPECT_EQ(waited_share(-1, 5, 0.5), -1);   // unread before
    EXPECT_EQ(waited_share(5, -1, 0.5), -1);   // unread after
    EXPECT_EQ(waited_share(9, 5, 0.5), -1);    // went back: not a figure to trust
    EXPECT_EQ(waited_share(0, 5, 0), -1);      // no run
    EXPECT_EQ(waited_share(-2, -2, 0.5), -2);  // not kept by the system
}

// Also covers the wording for a single host: both ranks fall on node0, and the comma in the text
// searched for rules out the plural.
TEST_F(Cluster, EveryRankAsExpectedSaysSo)
{
    ClusterRun run = cluster_of({1000, 1000}, 10);
    total_cluster(state, run);
    testing::internal::CaptureStdout();
    write_cluster_table(std::cout, run);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Ranks: 2 on 1 host,"), std::string::npos) << console;
    EXPECT_NE(console.find("Slow ranks, more than 10% below the median: none"), std::string::npos);
    EXPECT_NE(console.find("Every rank's numeric results were as expected"), std::string::npos);
    EXPECT_TRUE(flagged_rank_lines(run).empty());
}

TEST_F(Cluster, RanksSharingACpuOfTheirHostAreCountedAndWarnedOf)
{
    // Four ranks on one host: 0 and 2 on CPU 0, 1 and 3 on CPU 1.
    ClusterRun run = cluster_of({1000, 1000, 1000, 1000}, 10, -1, {"a", "a", "a", "a"});
    total_cluster(state, run);
    EXPECT_EQ(ranks_sharing_a_cpu(run), 4);
    run.ranks[3].cpu = 7;
    mark_shared_cpus(run);
    EXPECT_EQ(ranks_sharing_a_cpu(run), 2);
    testing::internal::CaptureStdout();
    write_cluster_table(std::cout, run);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Warning: 2 ranks share a CPU with another rank on the same host"),
              std::string::npos)
        << console;
    // Hosts are told apart by identity, not name: another node named "a".
    run.ranks[2].node = 2;
    mark_shared_cpus(run);
    EXPECT_EQ(ranks_sharing_a_cpu(run), 0);
}

// With 64 hosts of one rank each the list is too long for the note, so it has to be cut. The
// beginning, with the totals and the first hosts, is kept, and an ellipsis marks the cut.
TEST_F(Cluster, ManyHostsEndTheNoteWithinItsLength)
{
    std::vector<double> mwips(64, 1000);
    std::vector<std::string> hosts;
    for (int k = 0; k < 64; ++k) hosts.push_back("compute-node-" + std::to_string(k));
    ClusterRun run = cluster_of(mwips, 10, -1, hosts);
    total_cluster(state, run);
    const std::string note = ranks_report_note(run);
    EXPECT_LT(note.size(), static_cast<size_t>(report_note_size));
    EXPECT_EQ(note.substr(note.size() - 5), ", ...");
    // rfind with position 0 can match at the start alone, so this checks how the note begins.
    EXPECT_EQ(note.rfind(" Ranks: 64, total 64000.0 MWIPS", 0), 0u) << note;
    EXPECT_NE(note.find("hosts compute-node-0 (1), compute-node-1 (1)"), std::string::npos);
}

}  // namespace

namespace {

// Five ranks on four CPUs of one host: ranks 0 and 4 share CPU 0 and get
// half of it each. They are warned of, never judged slow nor repeated; a
// rank of its own CPU that is slow still is, and only its host repeats.
TEST_F(Cluster, RanksSharingTheirCpuAreNotSlowNodes)
{
    ClusterRun run = cluster_of({500, 1000, 1000, 1000, 500, 1000, 600}, 10, -1,
                                {"a", "a", "a", "a", "a", "b", "c"});
    for (size_t k = 0; k < 5; ++k) {
        run.ranks[k].cpu = static_cast<int>(k % 4);
        run.ranks[k].affinity_cpus = 4;
        run.ranks[k].affinity_sharers = 5;
    }
    total_cluster(state, run);
    EXPECT_EQ(ranks_sharing_a_cpu(run), 2);
    EXPECT_TRUE(run.ranks[0].shares_cpu);
    EXPECT_TRUE(run.ranks[4].shares_cpu);
    EXPECT_EQ(hosts_to_repeat(run), std::vector<int32_t>{6});
    add_cluster_repeat(run, {0, 0, 0, 0, 0, 0, 10000.0 / 600}, {-1, -1, -1, -1, -1, -1, 0});
    EXPECT_EQ(slow_ranks_of(run), std::vector<int>{6});
    EXPECT_FALSE(run.ranks[0].repeated);
    EXPECT_TRUE(run.ranks[6].repeated);
    testing::internal::CaptureStdout();
    write_cluster_table(std::cout, run);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Warning: 2 ranks share a CPU with another rank on the same host (more "
                           "ranks than the CPUs they may use)"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("the ranks of its host ran again (median 1000.000)"), std::string::npos);
    EXPECT_EQ(console.find("Rank 0 on a: "), std::string::npos) << console;
}

// Two hosts of one name are two hosts, and the console says they share it.
TEST_F(Cluster, HostsOfOneNameAreToldApart)
{
    ClusterRun run = cluster_of({1000, 1000, 1000, 1000}, 10, -1, {"ubuntu", "ubuntu", "b", "b"});
    run.ranks[2].host = run.ranks[3].host = "ubuntu";
    total_cluster(state, run);
    testing::internal::CaptureStdout();
    write_cluster_table(std::cout, run);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Ranks: 4 on 2 hosts,"), std::string::npos) << console;
    EXPECT_NE(console.find("Note: 2 hosts are named ubuntu"), std::string::npos) << console;
    EXPECT_NE(ranks_report_note(run).find("; hosts ubuntu (2), ubuntu (2)"), std::string::npos);
}

// The verdict takes each rank's own wait for its CPU, and names each host's CPUs.
TEST_F(Cluster, TheVerdictTakesEachRanksShareOfItsCpu)
{
    ClusterRun run = cluster_of({1000, 1000, 1000, 1000}, 10);
    run.ranks[2].waited = 0.5;
    run.ranks[3].waited = 0.25;
    total_cluster(state, run);
    Session session;
    const RunVerdict verdict = cluster_verdict(session, 20, run);
    EXPECT_FALSE(verdict.valid);
    EXPECT_EQ(verdict.reasons,
              std::vector<std::string>{
                  "ranks 2,3 waited for their CPUs, up to 50 % of the run (more than 1 %)"});
    EXPECT_EQ(verdict.notes,
              (std::vector<std::string>{"host node0: 2 ranks on CPUs 0,1, affinity 0-1",
                                        "host node1: 2 ranks on CPUs 0,1, affinity 0-1"}));
    run.ranks[2].waited = run.ranks[3].waited = 0;
    EXPECT_TRUE(cluster_verdict(session, 20, run).valid);
    // A rank's own CPU time over its elapsed time, where it is known, is what judges it.
    run.ranks[0].cpu_share = 0.5;
    run.ranks[1].cpu_share = 0.99;
    run.ranks[2].cpu_share = 0.98;
    run.ranks[3].waited = 0.2;
    EXPECT_EQ(cluster_verdict(session, 20, run).reasons,
              (std::vector<std::string>{
                  "rank 0 had its CPU for as little as 50 % of the run (under 97 %)",
                  "rank 3 waited for its CPU, up to 20 % of the run (more than 1 %)"}));
}

}  // namespace

namespace {

// The ranks' entries are written into the document as text, entry by entry:
// the document reads exactly as the whole tree dumped at once would, for no
// rank, one, and several.
TEST_F(Cluster, TheRanksTextIsTheDocumentsOwnLayout)
{
    for (size_t count : {0, 1, 3}) {
        ClusterRun run = cluster_of(std::vector<double>(count, 1000), 10, -1,
                                    std::vector<std::string>(count, "h\xff"));
        total_cluster(state, run);
        JsonSettings settings;
        const std::string text =
            results_json({}, {}, settings, {run.total_figures}, nullptr, nullptr, &run);
        const nlohmann::ordered_json tree = nlohmann::ordered_json::parse(text);
        EXPECT_EQ(text, tree.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        EXPECT_EQ(tree["runs"][0]["ranks"].size(), count);
        if (count > 0) {
            EXPECT_EQ(tree["runs"][0]["ranks"][0]["host"], "h\xef\xbf\xbd");
        }
    }
}

}  // namespace
