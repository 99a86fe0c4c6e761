// What the console and the report show of a cluster run (an MPI job).
#pragma once

#include "session_records.h"

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

// The report's added line: " Ranks: 4, total ... MWIPS, median ..., spread
// ...; hosts a (2), b (2)", at most the length of a report note.
std::string ranks_report_note(const ClusterRun& run);

// One line for each slow rank and each rank whose results differed, in rank
// order: " Rank 2 on b: slow, 45.0% below the median MWIPS".
std::vector<std::string> flagged_rank_lines(const ClusterRun& run);

// The report's body: the totals' summary, rank 0's self-check, the flagged
// ranks, the system lines.
void write_cluster_report_body(RunState& state, const ClusterRun& run);

// The ranks pinned to the same CPU of the same host as another rank.
int ranks_sharing_a_cpu(const ClusterRun& run);

// The console block: a line per rank, the total, the median and the spread,
// a warning when ranks share CPUs, the slow ranks, and each rank whose results differed with its self-check.
void write_cluster_table(std::ostream& out, const ClusterRun& run);

}  // namespace whetstone
