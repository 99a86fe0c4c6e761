#include "cluster.h"
#include "statistics.h"
#include "threaded_run.h"

#include <vector>

void total_cluster(ClusterRun& run)
{
    std::vector<const LoopResultsTable*> tables;
    run.total_mwips =
        capture_units(run.ranks, run.passes, run.pass_scale, run.failed_ranks, tables);
    run.slow_ranks = 0;
    std::vector<double> rates;
    for (const RankRun& rank : run.ranks) rates.push_back(rank.mwips);
    run.mwips = describe(rates);
    const double median = run.mwips.median;
    for (RankRun& rank : run.ranks) {
        rank.below_median = median > 0 ? (median - rank.mwips) / median : 0;
        rank.slow = rank.below_median * 100 > run.slow_percent;
        if (rank.slow) run.slow_ranks += 1;
    }
    // The report's self-check is rank 0's own, as its table is the base.
    if (!run.ranks.empty()) run.totals = summed_tables(run.ranks.front().results, tables);
    capture_figures(run.total_figures, run.totals, run.total_mwips);
}
