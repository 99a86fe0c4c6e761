// The few MPI services a cluster run needs, behind a plain interface: the one
// file that includes MPI's header is mpi_ranks.cpp, built only by the MPI
// build (make mpi). Every call is collective where MPI's is.
//
// No call waits forever: each collective call is started without blocking
// and waited on for at most the job's deadline (mpi_set_deadline). A rank
// on a host that went silent (a partition, a crashed host) leaves the others
// the list of ranks they did not hear from, rather than a job that hangs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace whetstone {

// Starts MPI (a job of one when the program was not started by mpirun).
void mpi_start();
// Ends MPI; after the last collective call of every rank.
void mpi_finish();
// Ends this rank at once with `status`, without the collective end of
// MPI_Finalize, which would wait for the silent ranks: the launcher sees the
// rank end and ends the job.
[[noreturn]] void mpi_give_up(int status);

int mpi_rank();
int mpi_size();

// The ranks that share this host's memory (the shared-memory split of the
// job): the host's identity is the lowest job rank among them, its leader.
int mpi_node_rank();
int mpi_node_leader();

// The longest any collective call of rank 0 waits for the ranks it needs, in
// seconds; the other ranks wait 10 s more, so that rank 0 names the silent.
void mpi_set_deadline(double seconds);

// What a collective call did not get before the deadline: on rank 0 the
// ranks whose part did not arrive, on another rank rank 0 (whose part did
// not). Empty: the call completed.
using SilentRanks = std::vector<int>;

// Rank 0's `value` becomes every rank's.
SilentRanks mpi_broadcast(int32_t& value);
// Rank 0's list becomes every rank's.
SilentRanks mpi_broadcast_list(std::vector<int32_t>& values);
// Every rank tells rank 0 it is there, and waits for rank 0's word to go on.
SilentRanks mpi_barrier();
// Every rank sends the `size` bytes of `record`; rank 0 receives them in rank
// order in `all` (size x ranks bytes), the other ranks pass null. Rank 0
// learns exactly which ranks did not send.
SilentRanks mpi_gather(const void* record, size_t size, void* all);

// Among the ranks of this host whose `key` (the CPUs they may use) is this
// rank's: this rank's place, counted from 0 in job order, and their count.
// Empty silent ranks when every rank of the host answered in time.
struct NodePlace {
    int place = 0;
    int sharing = 1;
    SilentRanks silent;
};
NodePlace mpi_place_among_node(uint64_t key);

// On rank 0: the seconds since the job started (mpi_start) at which `rank`
// was last heard from, or -1 when it never was.
double mpi_last_heard(int rank);
// The seconds since mpi_start.
double mpi_job_seconds();

}  // namespace whetstone
