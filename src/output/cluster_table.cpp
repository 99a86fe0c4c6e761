#include "cluster_table.h"
#include "text.h"
#include "threads_table.h"
#include "driver/driver.h"
#include "driver/report_notes.h"

#include <cstdio>
#include <utility>

namespace whetstone {

namespace {

// The hosts in the order their first rank has them, each with its count of ranks.
std::vector<std::pair<std::string, int>> hosts_of(const ClusterRun& run)
{
    std::vector<std::pair<std::string, int>> hosts;
    for (const RankRun& rank : run.ranks) {
        bool known = false;
        for (auto& host : hosts) {
            if (host.first == rank.host) {
                host.second += 1;
                known = true;
            }
        }
        if (!known) hosts.emplace_back(rank.host, 1);
    }
    return hosts;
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
    if (waited < 0) return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", 100 * waited);
    return text;
}

}  // namespace

int ranks_sharing_a_cpu(const ClusterRun& run)
{
    int sharing = 0;
    for (const RankRun& rank : run.ranks) {
        for (const RankRun& other : run.ranks) {
            if (&other != &rank && other.host == rank.host && other.cpu == rank.cpu) {
                sharing += 1;
                break;
            }
        }
    }
    return sharing;
}

std::string ranks_report_note(const ClusterRun& run)
{
    char start[64], figures[160];
    format_ranks_note_start(static_cast<int>(run.ranks.size()), start, sizeof start);
    std::snprintf(figures, sizeof figures, ", total %.1f MWIPS, median %.1f, spread %.3f; hosts",
                  run.total_mwips, run.mwips.median, run.mwips.spread);
    std::string note = std::string(start) + figures;
    const size_t limit = report_note_size - 1;
    bool first = true;
    for (const auto& host : hosts_of(run)) {
        const std::string item =
            (first ? " " : ", ") + host.first + " (" + std::to_string(host.second) + ")";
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
    // The processors, each line once with the ranks that have it.
    format_to(out, "\n");
    std::vector<std::string> shown;
    for (const RankRun& first : run.ranks) {
        bool seen = false;
        for (const std::string& line : shown) seen = seen || line == first.cpu_line;
        if (seen) continue;
        shown.push_back(first.cpu_line);
        std::vector<int> numbers;
        for (const RankRun& rank : run.ranks)
            if (rank.cpu_line == first.cpu_line) numbers.push_back(rank.rank);
        const size_t text = first.cpu_line.find_first_not_of(' ');
        format_to(out, "Ranks %s: %s\n", cpu_list_text(numbers).c_str(),
                  text == std::string::npos ? "" : first.cpu_line.c_str() + text);
    }

    const int sharing = ranks_sharing_a_cpu(run);
    if (sharing > 0) {
        format_to(out,
                  "\nWarning: %d ranks share a CPU with another rank on the same host (more\n"
                  "ranks than CPUs): their figures understate what those CPUs do alone.\n",
                  sharing);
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
        format_to(out,
                  "\nA rank was more than %g%% below the median: every rank ran again "
                  "(median %.3f)\n",
                  run.slow_percent, run.repeat_median);
        format_to(out, "%-6s%16s%15s%10s%10s%15s\n", "Rank", "MWIPS again", "Below median", "Noise",
                  "Waited", "Waited again");
        for (const RankRun& rank : run.ranks)
            format_to(out, "%4d  %16.3f%14.1f%%%9.1f%%%10s%15s\n", rank.rank, rank.repeat_mwips,
                      100 * rank.repeat_below_median, 100 * rank.noise,
                      waited_text(rank.waited).c_str(), waited_text(rank.repeat_waited).c_str());
        for (const RankRun& rank : run.ranks) {
            if (rank.slow || rank.below_median * 100 <= run.slow_percent) continue;
            format_to(out,
                      "Rank %d on %s: %.1f%% below the median, %.1f%% in the repeat: noise, "
                      "not slow\n",
                      rank.rank, rank.host.c_str(), 100 * rank.below_median,
                      100 * rank.repeat_below_median);
        }
    }
    format_to(out, "\n");
    for (const RankRun& rank : run.ranks) {
        if (!rank.results_differed) continue;
        format_to(out, "Rank %d on %s: results differed\n", rank.rank, rank.host.c_str());
        for (int32_t k = 0; k < rank.figures.self_check_line_count; ++k)
            format_to(out, " %s\n", rank.figures.self_check_lines[k]);
    }
    if (run.failed_ranks == 0) format_to(out, "Every rank's numeric results were as expected\n");
    std::fflush(stdout);
}

}  // namespace whetstone
