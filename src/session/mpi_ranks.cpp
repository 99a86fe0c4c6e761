/*
 * Wraps the MPI calls of a cluster run, with rank 0 as the root. mpi_start comes first: it also
 * stores the node rank that mpi_node_rank returns later without calling MPI.
 */
#include "mpi_ranks.h"

#include <mpi.h>

namespace whetstone {

namespace {

int node_rank = 0;

}  // namespace

void mpi_start()
{
    MPI_Init(nullptr, nullptr);
    // The ranks that share this host's memory: their order gives each its CPU.
    MPI_Comm node;
    // The equal key of 0 leaves the ranks of a host in their world order.
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    MPI_Comm_rank(node, &node_rank);
    MPI_Comm_free(&node);
}

void mpi_finish()
{
    MPI_Finalize();
}

int mpi_rank()
{
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}

int mpi_size()
{
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    return size;
}

int mpi_node_rank()
{
    return node_rank;
}

void mpi_broadcast(int32_t& value)
{
    MPI_Bcast(&value, 1, MPI_INT32_T, 0, MPI_COMM_WORLD);
}

void mpi_barrier()
{
    MPI_Barrier(MPI_COMM_WORLD);
}

void mpi_gather(const void* record, size_t size, void* all)
{
    // Both sizes are of one rank's record, not of the whole buffer.
    MPI_Gather(record, static_cast<int>(size), MPI_BYTE, all, static_cast<int>(size), MPI_BYTE, 0,
               MPI_COMM_WORLD);
}

}  // namespace whetstone
