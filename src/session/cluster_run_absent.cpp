// Builds without MPI: --mpi is refused before it comes here.
#include "cluster_run.h"

#include <cstdio>

namespace whetstone {

bool cluster_runs_available()
{
    return false;
}

int run_cluster(const RunOptions&, RunState&)
{
    std::fprintf(stderr, "whetstone: this build has no MPI\n");
    return exit_usage;
}

}  // namespace whetstone
