// The few MPI services a cluster run needs, behind a plain interface: the one
// file that includes MPI's header is mpi_ranks.cpp, built only by the MPI
// build (make mpi). Every call is collective where MPI's is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace whetstone {

// Starts MPI (a job of one when the program was not started by mpirun).
void mpi_start();
// Ends MPI; after the last collective call of every rank.
void mpi_finish();

int mpi_rank();
int mpi_size();
// The rank among the ranks on this host: 0 to their count - 1.
int mpi_node_rank();

// Rank 0's `value` becomes every rank's.
void mpi_broadcast(int32_t& value);
void mpi_barrier();
// Every rank sends the `size` bytes of `record`; rank 0 receives them in rank
// order in `all` (size x ranks bytes), the other ranks pass null.
void mpi_gather(const void* record, size_t size, void* all);

}  // namespace whetstone
