// What a cluster run costs rank 0 beyond the runs, at 1,000, 10,000 and
// 30,000 simulated ranks: the records it receives, the figures it makes of
// them (medians, shared CPUs, slow ranks, the repeat's hosts), the console
// table, the report's note and the JSON document. Times each step and the
// process's peak memory; no MPI.
#include "output/cluster_table.h"
#include "output/json_writer.h"
#include "session/cluster.h"
#include "session/run_conditions.h"
#include "driver/driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace whetstone;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// `ranks` ranks, 64 to a host of 32 CPUs each with its own clock (two ranks on each CPU of every
// 16th host), one rank in a hundred 30 % slower.
ClusterRun simulated(int ranks)
{
    ClusterRun run;
    run.passes = 1000;
    run.pass_scale = 100;
    for (int k = 0; k < ranks; ++k) {
        RankRun rank;
        rank.rank = k;
        rank.node = k / 64 * 64;
        rank.host = "compute-node-" + std::to_string(k / 64);
        // Each host's clock measured apart: as many processor lines as hosts.
        rank.cpu_line = "CPU GenuineIntel, Features Code BFEBFBFF, Model Code 000906EA, " +
                        std::to_string(3000 + k / 64) + " MHz";
        rank.affinity = "0-31";
        rank.affinity_cpus = 32;
        rank.affinity_sharers = 64;
        rank.cpu = k / 64 % 16 == 0 ? k % 32 : k % 64 % 32 + (k % 64 >= 32 ? 32 : 0);
        rank.waited = 0;
        const double seconds = k % 100 == 7 ? 13 : 10;
        rank.results.total_seconds = seconds;
        for (int n = 1; n <= 8; ++n) {
            rank.results.seconds[n] = seconds / 8;
            rank.results.ops[n] = 1e6 * n;
            rank.results.mflops[n] = 8 * n / seconds;
        }
        run.ranks.push_back(rank);
    }
    return run;
}

}  // namespace

int main()
{
    RunState state;
    state.passes = 1000;
    std::printf("A rank's record: %zu bytes\n", sizeof(RankRun));
    std::printf("%8s %10s %10s %10s %10s %10s %10s %12s %12s\n", "ranks", "figures", "repeat",
                "table", "note", "json", "total s", "MB no JSON", "peak MB");
    for (int ranks : {1000, 10000, 30000}) {
        const auto start = std::chrono::steady_clock::now();
        ClusterRun run = simulated(ranks);
        const auto figures_start = std::chrono::steady_clock::now();
        total_cluster(state, run);
        const double figures = seconds_since(figures_start);
        const auto repeat_start = std::chrono::steady_clock::now();
        const std::vector<int32_t> hosts = hosts_to_repeat(run);
        std::vector<double> seconds(run.ranks.size(), 0), waited(run.ranks.size(), -1);
        for (const RankRun& rank : run.ranks)
            if (std::binary_search(hosts.begin(), hosts.end(), rank.node))
                seconds[static_cast<size_t>(rank.rank)] = rank.results.total_seconds;
        add_cluster_repeat(run, seconds, waited);
        const double repeat = seconds_since(repeat_start);
        const auto table_start = std::chrono::steady_clock::now();
        std::ostringstream console;
        write_cluster_table(console, run);
        Session session;
        session.verdicts.push_back(cluster_verdict(session, 10, run));
        const double table = seconds_since(table_start);
        const auto note_start = std::chrono::steady_clock::now();
        const std::string note = ranks_report_note(run);
        const double note_seconds = seconds_since(note_start);
        const long before_json = peak_kb();
        const auto json_start = std::chrono::steady_clock::now();
        JsonSettings settings;
        const std::string document =
            results_json({}, {}, settings, {run.total_figures}, nullptr, nullptr, &run);
        const double json = seconds_since(json_start);
        std::printf("%8d %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %12.1f %12.1f   (%zu hosts "
                    "repeated, JSON %.1f MB)\n",
                    ranks, figures, repeat, table, note_seconds, json, seconds_since(start),
                    before_json / 1024.0, peak_kb() / 1024.0, hosts.size(), document.size() / 1e6);
    }
    return 0;
}
