// A cluster run: one MPI job runs the benchmark on every rank at once, each
// pinned to a CPU of its own, and rank 0 names the slow ranks and the wrong
// ones. Built only with -DWHETSTONE_MPI=ON (make mpi); other builds have the
// stand-in of cluster_run_absent.cpp.
#pragma once

#include "run.h"

namespace whetstone {

// Whether this build runs clusters (--mpi).
bool cluster_runs_available();

// One rank's part of the job; every rank returns the same exit status: 0, 1
// when rank 0 could not write its files or a rank could not run (another
// build, no CPU to pin itself to), 3 when a rank's self-check found a test
// that differed. Those faults end every rank in order, after rank 0's lines.
int run_cluster(const RunOptions& options, RunState& state);

}  // namespace whetstone
