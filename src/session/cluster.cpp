#include "cluster.h"
#include "statistics.h"
#include "threaded_run.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace whetstone {

namespace {

double median_of(const std::vector<double>& rates)
{
    return describe(rates).median;
}

// Over the limit in the reported run, and not explained by a sibling rank
// on its CPU: a rank that shares its CPU gets a share of it, as the warning
// of shared CPUs says, whatever its node.
bool over_limit(const ClusterRun& run, const RankRun& rank)
{
    return !rank.shares_cpu && rank.below_median * 100 > run.slow_percent;
}

double below(double median, double rate)
{
    // A share, not a percentage: 80 against a median of 100 gives 0.2, and a faster rank gives a
    // negative share.
    return median > 0 ? (median - rate) / median : 0;
}

// Other tasks held its CPU for part of the run, or nobody can tell; where the
// system keeps no such figure (-2) the rule is not applied.
bool wait_makes_estimate(double waited)
{
    return waited == -1 || waited > cluster_wait_limit;
}

}  // namespace

void mark_shared_cpus(ClusterRun& run)
{
    // Sorted by host and CPU, the ranks of one CPU stand together: no rank
    // is compared with every other.
    std::vector<const RankRun*> order;
    order.reserve(run.ranks.size());
    for (const RankRun& rank : run.ranks) order.push_back(&rank);
    const auto place = [](const RankRun* r) { return std::make_pair(r->node, r->cpu); };
    std::sort(order.begin(), order.end(),
              [&](const RankRun* a, const RankRun* b) { return place(a) < place(b); });
    for (size_t k = 0; k < order.size(); ++k) {
        const bool shared = (k > 0 && place(order[k - 1]) == place(order[k])) ||
                            (k + 1 < order.size() && place(order[k + 1]) == place(order[k]));
        run.ranks[static_cast<size_t>(order[k] - run.ranks.data())].shares_cpu = shared;
    }
}

void total_cluster(const RunState& state, ClusterRun& run)
{
    mark_shared_cpus(run);
    std::vector<const LoopResultsTable*> tables;
    run.total_mwips =
        capture_units(state, run.ranks, run.passes, run.pass_scale, run.failed_ranks, tables);
    std::vector<double> rates;
    for (const RankRun& rank : run.ranks) rates.push_back(rank.mwips);
    run.mwips = describe(rates);
    for (RankRun& rank : run.ranks) rank.below_median = below(run.mwips.median, rank.mwips);
    judge_slow_ranks(run);
    // The report's self-check is rank 0's own, as its table is the base.
    if (!run.ranks.empty()) run.totals = summed_tables(run.ranks.front().results, tables);
    capture_figures(state, run.total_figures, run.totals, run.total_mwips);
}

bool cluster_needs_repeat(const ClusterRun& run)
{
    return !hosts_to_repeat(run).empty();
}

std::vector<int32_t> hosts_to_repeat(const ClusterRun& run)
{
    std::vector<int32_t> hosts;
    if (run.repeated) return hosts;
    for (const RankRun& rank : run.ranks)
        if (over_limit(run, rank)) hosts.push_back(rank.node);
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    return hosts;
}

void add_cluster_repeat(ClusterRun& run, const std::vector<double>& seconds,
                        const std::vector<double>& waited)
{
    // The repeat's reference: the repeated ranks that were within the limit
    // the first time (their hosts' other ranks), as they fared again; with
    // none, the reported run's median.
    std::vector<double> reference;
    for (size_t k = 0; k < run.ranks.size(); ++k) {
        RankRun& rank = run.ranks[k];
        const double s = k < seconds.size() ? seconds[k] : 0;
        rank.repeated = s > 0;
        rank.repeat_mwips = s > 0 ? mwips_of(run.passes, run.pass_scale, s) : 0;
        rank.repeat_waited = rank.repeated && k < waited.size() ? waited[k] : -1;
        rank.noise = rank.repeated && rank.mwips > 0
                         ? std::fabs(rank.repeat_mwips - rank.mwips) / rank.mwips
                         : 0;
        if (rank.repeated && !over_limit(run, rank)) reference.push_back(rank.repeat_mwips);
    }
    run.repeated = true;
    run.repeat_median = reference.empty() ? run.mwips.median : median_of(reference);
    for (RankRun& rank : run.ranks)
        rank.repeat_below_median = rank.repeated ? below(run.repeat_median, rank.repeat_mwips) : 0;
    judge_slow_ranks(run);
}

void judge_slow_ranks(ClusterRun& run)
{
    run.slow_ranks = 0;
    for (RankRun& rank : run.ranks) {
        const bool over_first = over_limit(run, rank);
        const bool over_repeat =
            !run.repeated || (rank.repeated && rank.repeat_below_median * 100 > run.slow_percent);
        rank.slow = over_first && over_repeat;
        rank.estimate = rank.slow && (wait_makes_estimate(rank.waited) ||
                                      (run.repeated && wait_makes_estimate(rank.repeat_waited)));
        if (rank.slow) run.slow_ranks += 1;
    }
}

}  // namespace whetstone
