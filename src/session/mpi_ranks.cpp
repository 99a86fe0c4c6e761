#include "mpi_ranks.h"

#include "driver/exit_status.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace whetstone {

namespace {

using Clock = std::chrono::steady_clock;

// The job as this rank sees it: its host's ranks (the shared-memory split)
// and, between the hosts' leaders, a communicator of their own. Rank 0 talks
// to one leader per host rather than to every rank: its connections grow
// with the hosts, not the ranks.
struct Job {
    Clock::time_point start;
    double deadline = 60;
    // The other ranks wait this much longer than rank 0, so that rank 0,
    // which can name the silent ranks, is the one that speaks.
    double grace = 10;
    MPI_Comm node = MPI_COMM_NULL;
    MPI_Comm leaders = MPI_COMM_NULL;  // null on a rank that leads no host
    int node_rank = 0;
    int node_size = 1;
    int leader = 0;               // the job rank of this host's leader
    std::vector<int> node_ranks;  // this host's job ranks, in node order
    // On rank 0: each host's job ranks, in leader order, and when each rank
    // was last heard from.
    std::vector<std::vector<int>> hosts;
    std::vector<double> heard;
    int tag = 0;
};

Job job;

double seconds_since(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Waits for `requests` until every one is done or the deadline passes;
// `done` (one flag per request) says which finished. Polls without holding
// the CPU: a rank waiting for a slower one, or for one that went silent,
// leaves its CPU to whatever shares it (MPI's own blocking waits spin).
bool wait_with_deadline(std::vector<MPI_Request>& requests, std::vector<char>& done)
{
    done.assign(requests.size(), 0);
    const Clock::time_point start = Clock::now();
    std::vector<int> indices(requests.size());
    size_t finished = 0;
    auto pause = std::chrono::microseconds(0);
    while (finished < requests.size()) {
        int count = 0;
        MPI_Testsome(static_cast<int>(requests.size()), requests.data(), &count, indices.data(),
                     MPI_STATUSES_IGNORE);
        if (count == MPI_UNDEFINED) break;
        for (int k = 0; k < count; ++k)
            done[static_cast<size_t>(indices[static_cast<size_t>(k)])] = 1;
        finished += static_cast<size_t>(count);
        if (finished == requests.size()) break;
        const double waited = seconds_since(start);
        if (waited > job.deadline + (mpi_rank() == 0 ? 0 : job.grace)) return false;
        // Spin for the first moments, as ranks meeting together do; then sleep
        // a little longer each time, up to a millisecond.
        if (waited > 0.01) {
            pause =
                std::min(std::chrono::microseconds(1000), pause + std::chrono::microseconds(50));
            std::this_thread::sleep_for(pause);
        }
    }
    return true;
}

bool wait_one(MPI_Request& request)
{
    std::vector<MPI_Request> requests{request};
    std::vector<char> done;
    const bool complete = wait_with_deadline(requests, done);
    request = requests[0];
    return complete;
}

void mark_heard(const std::vector<int>& ranks)
{
    const double now = seconds_since(job.start);
    for (int rank : ranks) job.heard[static_cast<size_t>(rank)] = now;
}

// Before rank 0 knows the hosts it cannot name the silent ones.
[[noreturn]] void give_up_at_start()
{
    std::fprintf(stderr,
                 "whetstone: rank %d: the job's ranks did not all answer at its start within the "
                 "deadline of %g s; the job ends: no report or JSON is written\n",
                 mpi_rank(), job.deadline);
    mpi_give_up(exit_ranks_silent);
}

// Every rank tells rank 0 which host it is on, once at the start, so that
// rank 0 can name the ranks of a host that goes silent later.
void map_hosts()
{
    const int rank = mpi_rank();
    const int size = mpi_size();
    std::vector<int> leaders(rank == 0 ? static_cast<size_t>(size) : 0);
    MPI_Request request;
    MPI_Igather(&job.leader, 1, MPI_INT, leaders.data(), 1, MPI_INT, 0, MPI_COMM_WORLD, &request);
    if (!wait_one(request)) give_up_at_start();
    if (rank != 0) return;
    job.heard.assign(static_cast<size_t>(size), seconds_since(job.start));
    std::vector<int> order;  // the leaders in job order, as the leaders' communicator has them
    for (int k = 0; k < size; ++k)
        if (leaders[static_cast<size_t>(k)] == k) order.push_back(k);
    job.hosts.assign(order.size(), {});
    for (int k = 0; k < size; ++k) {
        const auto at =
            std::lower_bound(order.begin(), order.end(), leaders[static_cast<size_t>(k)]);
        job.hosts[static_cast<size_t>(at - order.begin())].push_back(k);
    }
}

}  // namespace

void mpi_start()
{
    MPI_Init(nullptr, nullptr);
    job.start = Clock::now();
    // Every rank reaches every other before the first blocking call (the
    // splits below have no non-blocking form): a network already cut at the
    // start ends the job at the deadline rather than hanging in the split.
    MPI_Request reached;
    MPI_Ibarrier(MPI_COMM_WORLD, &reached);
    if (!wait_one(reached)) give_up_at_start();
    // The ranks that share this host's memory: their order gives each its
    // CPU, the first of them leads the host.
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &job.node);
    MPI_Comm_rank(job.node, &job.node_rank);
    MPI_Comm_size(job.node, &job.node_size);
    MPI_Group world_group, node_group;
    MPI_Comm_group(MPI_COMM_WORLD, &world_group);
    MPI_Comm_group(job.node, &node_group);
    std::vector<int> node_order(static_cast<size_t>(job.node_size));
    for (int k = 0; k < job.node_size; ++k) node_order[static_cast<size_t>(k)] = k;
    job.node_ranks.resize(node_order.size());
    MPI_Group_translate_ranks(node_group, job.node_size, node_order.data(), world_group,
                              job.node_ranks.data());
    MPI_Group_free(&node_group);
    MPI_Group_free(&world_group);
    job.leader = job.node_ranks.front();
    MPI_Comm_split(MPI_COMM_WORLD, job.node_rank == 0 ? 0 : MPI_UNDEFINED, mpi_rank(),
                   &job.leaders);
    map_hosts();
}

void mpi_finish()
{
    MPI_Finalize();
}

void mpi_give_up(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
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
    return job.node_rank;
}

int mpi_node_leader()
{
    return job.leader;
}

void mpi_set_deadline(double seconds)
{
    job.deadline = seconds;
}

double mpi_last_heard(int rank)
{
    return rank >= 0 && static_cast<size_t>(rank) < job.heard.size()
               ? job.heard[static_cast<size_t>(rank)]
               : -1;
}

double mpi_job_seconds()
{
    return seconds_since(job.start);
}

SilentRanks mpi_broadcast(int32_t& value)
{
    MPI_Request request;
    MPI_Ibcast(&value, 1, MPI_INT32_T, 0, MPI_COMM_WORLD, &request);
    if (wait_one(request)) return {};
    // Rank 0's own part of a broadcast ends once it is sent on; a rank that
    // went silent shows at the next gather.
    return mpi_rank() == 0 ? SilentRanks{} : SilentRanks{0};
}

SilentRanks mpi_broadcast_list(std::vector<int32_t>& values)
{
    int32_t count = static_cast<int32_t>(values.size());
    SilentRanks silent = mpi_broadcast(count);
    if (!silent.empty() || count == 0) return silent;
    values.resize(static_cast<size_t>(count));
    MPI_Request request;
    MPI_Ibcast(values.data(), count, MPI_INT32_T, 0, MPI_COMM_WORLD, &request);
    if (wait_one(request)) return {};
    return mpi_rank() == 0 ? SilentRanks{} : SilentRanks{0};
}

SilentRanks mpi_gather(const void* record, size_t size, void* all)
{
    const int tag = ++job.tag;
    // The host's ranks to its leader, through shared memory.
    std::vector<char> host_records(job.node_rank == 0 ? size * job.node_ranks.size() : 0);
    MPI_Request request;
    MPI_Igather(record, static_cast<int>(size), MPI_BYTE, host_records.data(),
                static_cast<int>(size), MPI_BYTE, 0, job.node, &request);
    const bool host_complete = wait_one(request);
    if (job.node_rank != 0) return host_complete ? SilentRanks{} : SilentRanks{0};
    if (!host_complete) {
        // A rank of this host is silent: the leader cannot speak for the host,
        // so the host falls silent to rank 0 as a whole.
        if (mpi_rank() != 0) return SilentRanks{0};
        return job.node_ranks;
    }
    // The leaders' parts to rank 0, each host's records in its node order.
    if (mpi_rank() != 0) {
        MPI_Request sent;
        MPI_Isend(host_records.data(), static_cast<int>(host_records.size()), MPI_BYTE, 0, tag,
                  job.leaders, &sent);
        return wait_one(sent) ? SilentRanks{} : SilentRanks{0};
    }
    char* out = static_cast<char*>(all);
    std::vector<std::vector<char>> parts(job.hosts.size());
    std::vector<MPI_Request> requests;
    for (size_t h = 1; h < job.hosts.size(); ++h) {
        parts[h].resize(size * job.hosts[h].size());
        MPI_Request received;
        MPI_Irecv(parts[h].data(), static_cast<int>(parts[h].size()), MPI_BYTE, static_cast<int>(h),
                  tag, job.leaders, &received);
        requests.push_back(received);
    }
    parts[0] = std::move(host_records);
    mark_heard(job.hosts[0]);
    std::vector<char> done;
    wait_with_deadline(requests, done);
    SilentRanks silent;
    for (size_t h = 0; h < job.hosts.size(); ++h) {
        const bool arrived = h == 0 || done[h - 1];
        if (!arrived) {
            silent.insert(silent.end(), job.hosts[h].begin(), job.hosts[h].end());
            continue;
        }
        if (h > 0) mark_heard(job.hosts[h]);
        for (size_t k = 0; k < job.hosts[h].size(); ++k)
            std::memcpy(out + size * static_cast<size_t>(job.hosts[h][k]),
                        parts[h].data() + size * k, size);
    }
    std::sort(silent.begin(), silent.end());
    return silent;
}

SilentRanks mpi_barrier()
{
    const char nothing = 0;
    std::vector<char> all(mpi_rank() == 0 ? static_cast<size_t>(mpi_size()) : 0);
    SilentRanks silent = mpi_gather(&nothing, 1, mpi_rank() == 0 ? all.data() : nullptr);
    if (!silent.empty()) return silent;
    int32_t go = 1;
    return mpi_broadcast(go);
}

NodePlace mpi_place_among_node(uint64_t key)
{
    std::vector<uint64_t> keys(job.node_ranks.size());
    MPI_Request request;
    MPI_Iallgather(&key, 1, MPI_UINT64_T, keys.data(), 1, MPI_UINT64_T, job.node, &request);
    NodePlace place;
    if (!wait_one(request)) {
        place.silent = job.node_ranks;
        return place;
    }
    place.place = static_cast<int>(std::count(keys.begin(), keys.begin() + job.node_rank, key));
    place.sharing = static_cast<int>(std::count(keys.begin(), keys.end(), key));
    return place;
}

}  // namespace whetstone
