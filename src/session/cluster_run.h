// A cluster run: one MPI job runs the benchmark on every rank at once, each
// pinned to a CPU of its own, and rank 0 names the slow ranks and the wrong
// ones. Built only with -DWHETSTONE_MPI=ON (make mpi); other builds have the
// stand-in of cluster_run_absent.cpp.
#pragma once

#include "run.h"

namespace whetstone {

// Whether this build runs clusters (--mpi).
bool cluster_runs_available();

// The longest any rank waits for the others at one step of the job
// (--deadline), by default from the run's own length: the calibration and
// the loops of a slow or shared rank take a few times --seconds.
const double cluster_deadline_base = 30;
const double cluster_deadline_per_second = 10;
double cluster_deadline(const RunOptions& options);

// One rank's part of the job; every rank returns the same exit status: 0, 1
// when rank 0 could not write its files or a rank could not run (another
// build, no CPU to pin itself to), 3 when a rank's self-check found a test
// that differed, 6 (at once, on the rank that saw it) when ranks stayed
// silent past the deadline. Those faults end every rank in order, after rank 0's lines.
int run_cluster(const RunOptions& options, RunState& state);

}  // namespace whetstone
