// The figures of a cluster run, from what every rank sent rank 0: each rank's
// MWIPS and self-check, the totals, the median and spread, the slow ranks.
// Pure: the MPI calls that gather them are in cluster_run.cpp.
#pragma once

#include "../output/session_records.h"

// Fills each rank's figures from its table, then the totals over the ranks,
// the MWIPS statistics, and which ranks are slow (below the median by more
// than run.slow_percent) or differed.
void total_cluster(ClusterRun& run);
