// The figures of a cluster run, from what every rank sent rank 0: each rank's
// MWIPS and self-check, the totals, the median and spread, the slow ranks.
// Pure: the MPI calls that gather them are in cluster_run.cpp.
#pragma once

#include "output/session_records.h"

#include <cstdint>
#include <vector>

namespace whetstone {

// Fills each rank's figures from its table, then the totals over the ranks,
// the MWIPS statistics, which ranks differed, and judges the slow ones
// (judge_slow_ranks).
void total_cluster(const RunState& state, ClusterRun& run);

// Whether a rank is below the median by more than run.slow_percent in the
// reported run, without a sibling rank on its CPU, and no repeat has been
// run yet: its host then runs its loops once more, to tell a slow rank from
// a moment's noise.
bool cluster_needs_repeat(const ClusterRun& run);

// The hosts (their leaders' ranks, ascending) whose ranks run the repeat:
// those with a rank over the limit. Empty: no repeat.
std::vector<int32_t> hosts_to_repeat(const ClusterRun& run);

// Marks each rank pinned to the same CPU of its host as another rank.
void mark_shared_cpus(ClusterRun& run);

// The repeat's figures, one per rank in rank order: the seconds of its loops
// (0 for a rank whose host did not repeat) and the share of them it waited
// for its CPU (-1 unread, -2 not kept). Then judges the ranks again.
void add_cluster_repeat(ClusterRun& run, const std::vector<double>& seconds,
                        const std::vector<double>& waited);

// Slow: more than run.slow_percent below the median in the reported run, and
// again below that run's median in the repeat when there was one. A slow
// rank's flag is an estimate when other tasks were runnable on its CPU in
// either run (it waited more than cluster_wait_limit of it) or when its wait
// could not be read.
void judge_slow_ranks(ClusterRun& run);

}  // namespace whetstone
