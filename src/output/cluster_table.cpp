/*
 * Turns a finished ClusterRun into text: a one-line note, the flagged lines for the report, and
 * the full console table. The functions only read the run; the verdicts on slow, repeated or
 * differing ranks are already in its fields. hosts_of groups the ranks by node for both the note
 * and the table, and slow_rank_evidence words a slow rank's shortfall alike in the report and on
 * the console. Shares such as below_median are fractions, multiplied by 100 where they are
 * printed.
 */
#include "cluster_table.h"
#include "text.h"
#include "threads_table.h"
#include "driver/driver.h"
#include "driver/report_notes.h"

#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>

namespace whetstone {

namespace {

// The hosts in the order their first rank has them, each with its count of
// ranks: told apart by identity (the node), named by host name.
struct HostRanks {
    int node;
    std::string name;
    int ranks;
};

std::vector<HostRanks> hosts_of(const ClusterRun& run)
{
    std::vector<HostRanks> hosts;
    // Maps a node to its index in hosts, not to a pointer, because push_back may move the
    // elements.
    std::unordered_map<int, size_t> known;
    for (const RankRun& rank : run.ranks) {
        const auto found = known.find(rank.node);
        if (found != known.end()) {
            hosts[found->second].ranks += 1;
            continue;
        }
        known.emplace(rank.node, hosts.size());
        hosts.push_back({rank.node, rank.host, 1});
    }
    return hosts;
}

// "2 hosts are named ubuntu", one for each name that two hosts share.
std::vector<std::string> shared_host_names(const std::vector<HostRanks>& hosts)
{
    // Counts hosts, not ranks: hosts_of has one entry per node, so a name counted twice belongs to
    // two nodes. The ordered map gives the lines in name order.
    std::map<std::string, int> counts;
    for (const HostRanks& host : hosts) counts[host.name] += 1;
    std::vector<std::string> lines;
    for (const auto& [name, count] : counts)
        if (count > 1) lines.push_back(std::to_string(count) + " hosts are named " + name);
    return lines;
}

// What follows a slow rank's shortfall, in the report and on the console:
// its shortfall in the repeat, then why the flag is an estimate.
std::string slow_rank_evidence(const ClusterRun& run, const RankRun& rank)
{
    std::string text;
    if (run.repeated) {
        char repeat[64];
        std::snprintf(repeat, sizeof repeat, slow_rank_repeat_format,
                      100 * rank.repeat_below_median);
        text += repeat;
    }
    // A wait above cluster_wait_limit in either run is enough for the runnable wording, even if
    // the other wait is unknown; the unread wording is left for when neither is above it.
    if (rank.estimate)
        text += std::string(slow_rank_estimate_start) +
                (rank.waited > cluster_wait_limit || rank.repeat_waited > cluster_wait_limit
                     ? slow_rank_estimate_runnable
                     : slow_rank_estimate_unread);
    return text;
}

// "74%", or "unknown" for a wait that could not be read or is not kept.
std::string waited_text(double waited)
{
    // A negative wait marks the unknown, so it must be caught before formatting; a real wait of
    // 0.004 still prints as "0%".
    if (waited < 0) return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", 100 * waited);
    return text;
}

int hosts_repeated(const ClusterRun& run)
{
    // Used as a set: several repeated ranks on one node write the same key, so the size is the
    // number of nodes.
    std::unordered_map<int, bool> hosts;
    for (const RankRun& rank : run.ranks)
        if (rank.repeated) hosts[rank.node] = true;
    return static_cast<int>(hosts.size());
}

}  // namespace

int ranks_sharing_a_cpu(const ClusterRun& run)
{
    int sharing = 0;
    for (const RankRun& rank : run.ranks) sharing += rank.shares_cpu ? 1 : 0;
    return sharing;
}

int ranks_outnumbering_their_cpus(const ClusterRun& run)
{
    int outnumbering = 0;
    // An affinity_cpus of 0 or less is not counted, since otherwise any sharer at all would
    // outnumber it. With 4 CPUs, 5 sharers count and 4 do not.
    for (const RankRun& rank : run.ranks)
        outnumbering += rank.affinity_cpus > 0 && rank.affinity_sharers > rank.affinity_cpus;
    return outnumbering;
}

std::string ranks_report_note(const ClusterRun& run)
{
    char start[64], figures[160];
    format_ranks_note_start(static_cast<int>(run.ranks.size()), start, sizeof start);
    std::snprintf(figures, sizeof figures, ", total %.1f MWIPS, median %.1f, spread %.3f; hosts",
                  run.total_mwips, run.mwips.median, run.mwips.spread);
    std::string note = std::string(start) + figures;
    // One byte of the note's size is kept for the terminating zero.
    const size_t limit = report_note_size - 1;
    bool first = true;
    for (const auto& host : hosts_of(run)) {
        const std::string item =
            (first ? " " : ", ") + host.name + " (" + std::to_string(host.ranks) + ")";
        // Many hosts end the line with "..." rather than overflow the note.
        if (note.size() + item.size() > limit - 5) {
            note += ", ...";
            break;
        }
        note += item;
        first = false;
    }
    return note;
}

std::vector<std::string> flagged_rank_lines(const ClusterRun& run)
{
    std::vector<std::string> lines;
    // A rank that is both slow and differing gets two lines, the slow one first.
    for (const RankRun& rank : run.ranks) {
        const std::string start =
            rank_line_start + std::to_string(rank.rank) + rank_line_host + rank.host;
        if (rank.slow) {
            char end[80];
            std::snprintf(end, sizeof end, slow_rank_end_format, 100 * rank.below_median);
            lines.push_back(start + end + slow_rank_evidence(run, rank));
        }
        if (rank.results_differed) lines.push_back(start + differed_rank_end);
    }
    return lines;
}

void write_cluster_report_body(RunState& state, const ClusterRun& run)
{
    write_totals_report_body(state, flagged_rank_lines(run));
}

// Prints the sections in a fixed order: ranks, processors, warnings, totals, slow ranks, the
// repeat if there was one, and differing results. The hosts are worked out once and serve both the
// heading and the shared-name notes.
void write_cluster_table(std::ostream& out, const ClusterRun& run)
{
    const auto hosts = hosts_of(run);
    format_to(out, "\nRanks: %d on %d host%s, %d passes (x 100) each, started together\n\n",
              static_cast<int>(run.ranks.size()), static_cast<int>(hosts.size()),
              hosts.size() == 1 ? "" : "s", run.passes);
    format_to(out, "%-6s%-30s%-10s%16s%12s\n", "Rank", "Host", "CPU", "MWIPS", "Seconds");
    for (const RankRun& rank : run.ranks) {
        format_to(out, "%4d  %-30s%-10d%16.3f%12.3f%s%s\n", rank.rank, rank.host.c_str(), rank.cpu,
                  rank.mwips, rank.results.total_seconds, rank.slow ? "   slow" : "",
                  rank.results_differed ? "   results differed" : "");
    }
    // The processors, each line once with the ranks that have it, in the
    // order of their first rank (one pass: every node's clock may differ).
    format_to(out, "\n");
    // Holds pointers to the cpu_line strings inside run, which stays unchanged for the whole call,
    // so they remain valid.
    std::vector<std::pair<const std::string*, std::vector<int>>> lines;
    std::unordered_map<std::string, size_t> line_index;
    for (const RankRun& rank : run.ranks) {
        // emplace does nothing for a line already known and returns its old index. If ranks 0 and
        // 2 have line A and rank 1 has line B, A gets index 0 with {0, 2} and B index 1 with {1}.
        const auto found = line_index.emplace(rank.cpu_line, lines.size());
        if (found.second) lines.push_back({&rank.cpu_line, {}});
        lines[found.first->second].second.push_back(rank.rank);
    }
    for (const auto& [line, numbers] : lines) {
        // Leading spaces are skipped; a line that is empty or all spaces gives npos and prints as
        // nothing.
        const size_t text = line->find_first_not_of(' ');
        format_to(out, "Ranks %s: %s\n", cpu_list_text(numbers).c_str(),
                  text == std::string::npos ? "" : line->c_str() + text);
    }

    for (const std::string& line : shared_host_names(hosts))
        format_to(out, "\nNote: %s; told apart by their ranks' shared memory\n", line.c_str());
    const int sharing = ranks_sharing_a_cpu(run);
    if (sharing > 0) {
        format_to(out,
                  "\nWarning: %d ranks share a CPU with another rank on the same host (%s):\n"
                  "their figures understate what those CPUs do alone, and none of them is\n"
                  "judged slow.\n",
                  sharing,
                  ranks_outnumbering_their_cpus(run) > 0 ? "more ranks than the CPUs they may use"
                                                         : "their affinities overlap");
    }

    format_to(out, "\n%-22s%16.3f\n", "Total MWIPS", run.total_mwips);
    format_to(out, "%-22s%16.3f\n", "Median per rank", run.mwips.median);
    format_to(out, "%-22s%16.3f   (max %.3f - min %.3f) / median\n\n", "Spread", run.mwips.spread,
              run.mwips.max, run.mwips.min);

    format_to(out, "Slow ranks, more than %g%% below the median:", run.slow_percent);
    if (run.slow_ranks == 0) format_to(out, " none");
    format_to(out, "\n");
    for (const RankRun& rank : run.ranks) {
        if (!rank.slow) continue;
        format_to(out, "Rank %d on %s: %.3f MWIPS, %.1f%% below the median%s\n", rank.rank,
                  rank.host.c_str(), rank.mwips, 100 * rank.below_median,
                  slow_rank_evidence(run, rank).c_str());
    }
    // The repeat: what each rank did again, and who was over the limit only once.
    if (run.repeated) {
        // The string built for several hosts is a temporary that lives until the end of this
        // statement, so its c_str() is valid during the call.
        format_to(out, "\nA rank was more than %g%% below the median: %s ran again (median %.3f)\n",
                  run.slow_percent,
                  hosts_repeated(run) == 1
                      ? "the ranks of its host"
                      : ("the ranks of " + std::to_string(hosts_repeated(run)) + " hosts").c_str(),
                  run.repeat_median);
        format_to(out, "%-6s%16s%15s%10s%10s%15s\n", "Rank", "MWIPS again", "Below median", "Noise",
                  "Waited", "Waited again");
        for (const RankRun& rank : run.ranks)
            if (rank.repeated)
                format_to(out, "%4d  %16.3f%14.1f%%%9.1f%%%10s%15s\n", rank.rank, rank.repeat_mwips,
                          100 * rank.repeat_below_median, 100 * rank.noise,
                          waited_text(rank.waited).c_str(),
                          waited_text(rank.repeat_waited).c_str());
        for (const RankRun& rank : run.ranks) {
            // Leaves the ranks that were over the limit at first but were not judged slow. At a
            // slow_percent of 5, a below_median of 0.08 gives 8 and is listed, while 0.05 gives 5
            // and is not, if the product is exact. Ranks sharing a CPU are passed over because
            // they are not judged.
            if (rank.slow || rank.shares_cpu || rank.below_median * 100 <= run.slow_percent)
                continue;
            format_to(out,
                      "Rank %d on %s: %.1f%% below the median, %.1f%% in the repeat: noise, "
                      "not slow\n",
                      rank.rank, rank.host.c_str(), 100 * rank.below_median,
                      100 * rank.repeat_below_median);
        }
    }
    format_to(out, "\n");
    for (const RankRun& rank : run.ranks) {
        // The rank's self-check lines follow its own heading, so the details of two differing
        // ranks do not mix.
        if (!rank.results_differed) continue;
        format_to(out, "Rank %d on %s: results differed\n", rank.rank, rank.host.c_str());
        for (int32_t k = 0; k < rank.figures.self_check_line_count; ++k)
            format_to(out, " %s\n", rank.figures.self_check_lines[k]);
    }
    if (run.failed_ranks == 0) format_to(out, "Every rank's numeric results were as expected\n");
    std::fflush(stdout);
}

}  // namespace whetstone
