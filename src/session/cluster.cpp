/*
 * Turns the ranks' loop tables into job totals and marks the slow ranks against the median.
 * total_cluster comes first; cluster_needs_repeat then checks the shares it stored, and
 * add_cluster_repeat puts a second run's figures beside the first. Both runs are judged by
 * judge_slow_ranks, which rebuilds its flags and count from the stored shares, so it can be called
 * again.
 */
#include "cluster.h"
#include "statistics.h"
#include "threaded_run.h"

#include <cmath>

namespace whetstone {

namespace {

double median_of(const std::vector<double>& rates)
{
    return describe(rates).median;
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

void total_cluster(const RunState& state, ClusterRun& run)
{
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
    if (run.repeated) return false;
    for (const RankRun& rank : run.ranks)
        if (rank.below_median * 100 > run.slow_percent) return true;
    return false;
}

void add_cluster_repeat(ClusterRun& run, const std::vector<double>& seconds,
                        const std::vector<double>& waited)
{
    std::vector<double> rates;
    for (size_t k = 0; k < run.ranks.size(); ++k) {
        RankRun& rank = run.ranks[k];
        // A rank with no seconds gets a rate of 0, which still enters the median; a missing wait
        // becomes -1, unread.
        const double s = k < seconds.size() ? seconds[k] : 0;
        rank.repeat_mwips = s > 0 ? mwips_of(run.passes, run.pass_scale, s) : 0;
        rank.repeat_waited = k < waited.size() ? waited[k] : -1;
        rank.noise = rank.mwips > 0 ? std::fabs(rank.repeat_mwips - rank.mwips) / rank.mwips : 0;
        rates.push_back(rank.repeat_mwips);
    }
    // Set before judging, which looks at the repeat's shares only when this is true; it also rules
    // out another repeat.
    run.repeated = true;
    run.repeat_median = median_of(rates);
    for (RankRun& rank : run.ranks)
        rank.repeat_below_median = below(run.repeat_median, rank.repeat_mwips);
    judge_slow_ranks(run);
}

void judge_slow_ranks(ClusterRun& run)
{
    run.slow_ranks = 0;
    for (RankRun& rank : run.ranks) {
        const bool over_first = rank.below_median * 100 > run.slow_percent;
        // Without a repeat the first run decides alone. With a limit of 5, shares of 0.08 and then
        // 0.03 clear the rank.
        const bool over_repeat = !run.repeated || rank.repeat_below_median * 100 > run.slow_percent;
        rank.slow = over_first && over_repeat;
        rank.estimate = rank.slow && (wait_makes_estimate(rank.waited) ||
                                      (run.repeated && wait_makes_estimate(rank.repeat_waited)));
        if (rank.slow) run.slow_ranks += 1;
    }
}

}  // namespace whetstone
