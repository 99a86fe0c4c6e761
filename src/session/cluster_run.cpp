#include "cluster_run.h"
#include "run_conditions.h"
#include "output/verdict_text.h"
#include "cluster.h"
#include "cpu_choice.h"
#include "mpi_ranks.h"
#include "sha256.h"
#include "build_info.h"
#include "driver/driver.h"
#include "output/cluster_table.h"
#include "output/json_writer.h"
#include "output/threads_table.h"
#include "platform/platform.h"
#include "platform/platform_calls.h"
#include "sysinfo/sysinfo.h"

#include <algorithm>
#include <iostream>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace whetstone {

namespace {

// What each rank sends rank 0 before anything runs: its host, its build and
// the SHA-256 of its executable file (or why it could not be read).
// Fixed-size texts, so that builds of other versions still gather.
struct BuildRecord {
    char host[256];
    char build[2048];
    char digest[256];
};

// What each rank sends rank 0 after the reported run.
struct RankRecord {
    char host[256];
    char cpu_line[sizeof SystemDescription::cpu_line];
    char affinity[512];
    int32_t node;              // the job rank leading its host: the host's identity
    int32_t affinity_cpus;     // the CPUs it may use
    int32_t affinity_sharers;  // the ranks of its host that may use the same CPUs, itself included
    int32_t cpu;
    double waited;     // the share of its run it waited for its CPU; -1 unread, -2 not kept
    double cpu_share;  // its CPU time over its run's elapsed time; -1 unknown
    LoopResultsTable results;
};

// What each rank sends rank 0 after the repeat: its seconds and its wait.
struct RepeatRecord {
    double seconds;
    double waited;
};

// A rank's fault before the run, sent to rank 0: `failed` with the text to
// print, or with none when the rank has said it already.
struct Problem {
    int32_t failed;
    char text[1024];
};

void copy_text(char* out, size_t size, const std::string& text)
{
    std::snprintf(out, size, "%s", text.c_str());
}

std::string rank_name(int rank, const char* host)
{
    return "rank " + std::to_string(rank) + " on " + host;
}

// A fault of a rank that stops the job before the run.
Failure rank_failure(const std::string& text)
{
    return Failure{exit_failed, "whetstone: " + text};
}

// What rank 0 knows to name the ranks that go silent: each rank's host, once
// heard ("" before), and the job's deadline.
struct Roll {
    double deadline = 0;
    std::vector<std::string> hosts;
};

// The time of day `seconds` into the job (mpi_job_seconds), "12:03:04".
std::string time_of_day_at(double seconds)
{
    const std::time_t moment =
        std::time(nullptr) - static_cast<std::time_t>(mpi_job_seconds() - seconds + 0.5);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&moment));
    return text;
}

// After each collective call: when ranks went silent past the deadline,
// rank 0 names them, host by host, with when each was last heard, and the
// rank ends at once with exit_ranks_silent; no report or JSON is written
// (the report file, opened before the run, is left as it was). A rank
// other than 0 says it lost rank 0 and ends the same way.
void go_on_unless_silent(const SilentRanks& silent, int rank, const char* host, const Roll& roll,
                         const char* step)
{
    if (silent.empty()) return;
    char deadline[64];
    std::snprintf(deadline, sizeof deadline, "%g s", roll.deadline);
    if (rank != 0) {
        std::fprintf(stderr,
                     "whetstone: %s: no word from rank 0 within the deadline of %s (%s); the job "
                     "ends\n",
                     rank_name(rank, host).c_str(), deadline, step);
        mpi_give_up(exit_ranks_silent);
    }
    // The silent ranks by host, in the order of their first rank.
    std::vector<std::pair<std::string, std::vector<int>>> by_host;
    for (int k : silent) {
        const std::string& name = static_cast<size_t>(k) < roll.hosts.size() &&
                                          !roll.hosts[static_cast<size_t>(k)].empty()
                                      ? roll.hosts[static_cast<size_t>(k)]
                                      : std::string("a host not yet heard from");
        if (by_host.empty() || by_host.back().first != name) by_host.push_back({name, {}});
        by_host.back().second.push_back(k);
    }
    std::string said;
    for (const auto& [name, ranks] : by_host) {
        double heard = mpi_last_heard(ranks.front());
        for (int k : ranks) heard = std::min(heard, mpi_last_heard(k));
        said +=
            std::string(said.empty() ? "" : "; ") + (ranks.size() == 1 ? "rank " : "ranks ") +
            cpu_list_text(ranks) + " on " + name +
            (heard >= 0 ? ", silent since " + time_of_day_at(heard) : std::string(", never heard"));
    }
    std::fprintf(stderr,
                 "whetstone: no word within the deadline of %s (%s) from %s; the job ends: no "
                 "report or JSON is written\n",
                 deadline, step, said.c_str());
    mpi_give_up(exit_ranks_silent);
}

const char digest_unread[] = "unread: ";

// The SHA-256 of the program's own executable file, read once before the
// run; "unread: " and the reason when it cannot be read.
std::string own_digest()
{
    char image[4096];
    own_executable_name(image, sizeof image);
    const Outcome<std::string> digest =
        image[0] ? file_sha256(image) : Failure{exit_failed, "its name is unknown"};
    if (digest) return *digest;
    return digest_unread + std::string(image) + ": " + digest.failure().message;
}

// Every rank's fault before the run, in rank order, printed by rank 0 (the
// top of the job, where every rank's failure arrives); then every rank learns
// whether the job goes on. A fault ends the job in order: every rank leaves
// MPI as usual and ends with status 1, with no launcher's abort text beside
// the program's own lines. `failed` without `own_problem`: the rank has said
// its fault already.
bool every_rank_ready(int rank, int size, const char* host, const Roll& roll, bool failed,
                      const Fallible& own_problem)
{
    Problem own{};
    own.failed = failed ? 1 : 0;
    if (own_problem) copy_text(own.text, sizeof own.text, own_problem->message);
    std::vector<Problem> all(rank == 0 ? static_cast<size_t>(size) : 0);
    go_on_unless_silent(mpi_gather(&own, sizeof own, rank == 0 ? all.data() : nullptr), rank, host,
                        roll, "the ranks' readiness");
    int32_t ready = 1;
    for (const Problem& problem : all) {
        if (!problem.failed) continue;
        ready = 0;
        if (problem.text[0]) std::fprintf(stderr, "%s\n", problem.text);
    }
    std::fflush(stderr);
    go_on_unless_silent(mpi_broadcast(ready), rank, host, roll, "the word to go on");
    return ready != 0;
}

// Version, compiler, flags and target, and the executable file itself: a
// rank of another build, or of a file changed anywhere, would measure
// something else, so rank 0 refuses it: rank 0's failure saying what
// differs; nothing on the other ranks.
Fallible compare_builds(int rank, int size, const char* host, Roll& roll, const std::string& digest)
{
    BuildRecord own{};
    copy_text(own.host, sizeof own.host, host);
    copy_text(own.build, sizeof own.build,
              std::string("version ") + whetstone_version + ", compiler " + whetstone_compiler +
                  ", flags \"" + whetstone_flags + "\", target " + whetstone_target);
    copy_text(own.digest, sizeof own.digest, digest);
    std::vector<BuildRecord> all(rank == 0 ? static_cast<size_t>(size) : 0);
    go_on_unless_silent(mpi_gather(&own, sizeof own, rank == 0 ? all.data() : nullptr), rank, host,
                        roll, "the comparison of the builds");
    if (all.empty()) return std::nullopt;
    roll.hosts.resize(all.size());
    for (size_t k = 0; k < all.size(); ++k) roll.hosts[k] = all[k].host;
    const std::string same = "; every rank must run the same";
    for (int k = 0; k < size; ++k) {
        const BuildRecord& other = all[static_cast<size_t>(k)];
        if (std::strncmp(other.digest, digest_unread, sizeof digest_unread - 1) == 0)
            return rank_failure(rank_name(k, other.host) +
                                " cannot read its executable to compare it with the others' (" +
                                (other.digest + sizeof digest_unread - 1) + ")");
    }
    for (int k = 1; k < size; ++k) {
        const BuildRecord& other = all[static_cast<size_t>(k)];
        if (std::strcmp(other.build, own.build) != 0)
            return rank_failure(rank_name(k, other.host) + " runs another build than rank 0 on " +
                                host + ": " + other.build + "; rank 0: " + own.build + same);
    }
    std::string ranks;
    int differing = 0;
    for (int k = 1; k < size; ++k) {
        const BuildRecord& other = all[static_cast<size_t>(k)];
        if (std::strcmp(other.digest, own.digest) == 0) continue;
        ranks += (differing++ ? ", " : "") + std::to_string(k) + " on " + other.host + " (" +
                 other.digest + ")";
    }
    if (differing == 0) return std::nullopt;
    return rank_failure((differing == 1 ? "rank " : "ranks ") + ranks +
                        (differing == 1 ? " runs" : " run") +
                        " another executable than rank 0 on " + host +
                        ": the SHA-256 of the file differs from rank 0's " + own.digest + same);
}

// Where a rank runs: the CPU it pinned itself to, the CPUs it could use, and
// how many ranks of its host could use the same.
struct RankPlace {
    int cpu;
    std::string affinity;  // "0-3", as cpu_list_text writes it
    int affinity_cpus;
    int sharers;
};

// The CPUs a rank may use, as one number that ranks of the same affinity
// share (FNV-1a over the CPU numbers).
uint64_t affinity_key(const std::vector<int>& cpus)
{
    uint64_t key = 14695981039346656037ull;
    for (int cpu : cpus) {
        for (int shift = 0; shift < 32; shift += 8) {
            key ^= static_cast<uint64_t>((static_cast<uint32_t>(cpu) >> shift) & 0xff);
            key *= 1099511628211ull;
        }
    }
    return key ^ cpus.size();
}

// Each rank pins itself to one CPU of its own affinity, chosen by its place
// among the ranks of its host that have the same affinity: a launcher that
// binds each rank to a part of the host (a socket, a NUMA domain) gives the
// ranks of each part its CPUs one by one. Only more ranks than the CPUs of
// their affinity share them, in turn.
Outcome<RankPlace> pin_rank(int rank, const char* host, const Roll& roll)
{
    const std::vector<int> usable = usable_cpu_list();
    const NodePlace place = mpi_place_among_node(affinity_key(usable));
    go_on_unless_silent(place.silent, rank, host, roll, "the places on the host");
    if (usable.empty())
        return rank_failure(rank_name(rank, host) + " cannot tell which CPUs it may use");
    const int cpu = usable[static_cast<size_t>(place.place) % usable.size()];
    const int error = platform().pin_current_thread(cpu);
    if (error != 0)
        return rank_failure(rank_name(rank, host) + " cannot pin itself to CPU " +
                            std::to_string(cpu) + ": " + platform().cpu_error_text(error));
    return RankPlace{cpu, cpu_list_text(usable), static_cast<int>(usable.size()), place.sharing};
}

// What a rank got of its CPU in its reported loops: the share of the time it
// waited for it (-1 unread, -2 not kept), and the share it had it, its own
// CPU time over the elapsed time (-1 unknown). Both are read outside the
// timed intervals, over the whole stretch between the two readings, the
// moments between the loops included.
struct RankShare {
    double waited;
    double had;
};

RankShare run_reported_loops(const RunState& state)
{
    OwnCpuReading own_before, own_after;
    platform().read_own_cpu(own_before);
    const int64_t before = own_wait_now();
    const auto start = std::chrono::steady_clock::now();
    run_timed_loops(state.passes, state.pass_scale, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const int64_t after = own_wait_now();
    platform().read_own_cpu(own_after);
    const OwnCpuShare share = own_cpu_share(own_before, own_after);
    return RankShare{waited_share(before, after, took.count()), share.share ? *share.share : -1};
}

// Rank 0's figures of the job from every rank's record.
ClusterRun cluster_of(const RunOptions& options, const RunState& state,
                      const std::vector<RankRecord>& records)
{
    ClusterRun run;
    run.passes = state.passes;
    run.pass_scale = state.pass_scale;
    run.slow_percent = options.slow_percent;
    for (size_t k = 0; k < records.size(); ++k) {
        RankRun rank;
        rank.rank = static_cast<int>(k);
        rank.host = records[k].host;
        rank.cpu_line = records[k].cpu_line;
        rank.affinity = records[k].affinity;
        rank.cpu = records[k].cpu;
        rank.node = records[k].node;
        rank.affinity_cpus = records[k].affinity_cpus;
        rank.affinity_sharers = records[k].affinity_sharers;
        rank.waited = records[k].waited;
        rank.cpu_share = records[k].cpu_share;
        rank.results = records[k].results;
        run.ranks.push_back(rank);
    }
    total_cluster(state, run);
    return run;
}

// A rank over the limit may have met a moment's noise: when rank 0 sees one,
// the ranks of its host run the reported loops once more, together as
// before, and the rank is slow only when it is over the limit again. Only
// those hosts: their ranks load them as in the reported run, while a job of
// thousands of ranks does not run twice for one rank's moment; every other
// rank waits. After the gather, so nothing of this enters the reported run.
void repeat_when_a_rank_is_over(int rank, int size, const char* host, const Roll& roll,
                                const RunState& state, ClusterRun& run)
{
    std::vector<int32_t> hosts = rank == 0 ? hosts_to_repeat(run) : std::vector<int32_t>{};
    go_on_unless_silent(mpi_broadcast_list(hosts), rank, host, roll, "the word to repeat");
    if (hosts.empty()) return;
    go_on_unless_silent(mpi_barrier(), rank, host, roll, "the start of the repeat");
    RepeatRecord own{};
    if (std::binary_search(hosts.begin(), hosts.end(), mpi_node_leader())) {
        own.waited = run_reported_loops(state).waited;
        own.seconds = current_loop_results().total_seconds;
    }
    std::vector<RepeatRecord> all(rank == 0 ? static_cast<size_t>(size) : 0);
    go_on_unless_silent(mpi_gather(&own, sizeof own, rank == 0 ? all.data() : nullptr), rank, host,
                        roll, "the ranks' figures after the repeat");
    if (rank != 0) return;
    std::vector<double> seconds, waited;
    for (const RepeatRecord& record : all) {
        seconds.push_back(record.seconds);
        waited.push_back(record.waited);
    }
    add_cluster_repeat(run, seconds, waited);
}

// Rank 0's part once every rank's figures are in: the console, the report and
// the JSON document. Returns the exit status, or the failure to write the
// JSON document, whose status the job ends with once it is said.
Outcome<int> write_cluster(const RunOptions& options, RunState& state, const std::string& date,
                           ClusterRun& run, AtomicFile& json_file)
{
    write_cluster_table(console_stream(state), run);

    // The verdict of the job as rank 0 sees it: its target time, every
    // rank's self-check and rank 0's machine. The clock and the other work
    // are not measured around a job whose ranks share the machines.
    Session session;
    session.labels.label = options.label;
    session.labels.context = options.context;
    std::vector<int> cpus;
    for (const RankRun& rank : run.ranks)
        if (rank.node == run.ranks.front().node) cpus.push_back(rank.cpu);
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    describe_session_machine(session, cpus);
    session.runs.push_back(run.total_figures);
    const bool checks_ok = run.failed_ranks == 0;
    session.verdicts.push_back(cluster_verdict(session, options.seconds, run));
    session.verdict = session.verdicts.back();
    write_verdict(console_stream(state), session.verdict);
    flush_console(state);

    state.run_figures = run.total_figures;
    add_report_note(state, ranks_report_note(run).c_str());
    add_report_note(state, verdict_report_note(session.verdicts.back()).c_str());
    write_report_header(state);
    write_cluster_report_body(state, run);
    const bool saved = close_results_file(state);
    if (!options.json_file.empty()) {
        const std::string document =
            session_json(options, state, date, session.runs, nullptr, {}, false, &run, &session);
        if (Fallible problem = commit_json(options, json_file, document)) return *problem;
    }
    if (!saved) return exit_failed;
    if (!checks_ok || (options.strict && !session.verdict.valid)) return exit_wrong_result;
    return exit_success;
}

}  // namespace

bool cluster_runs_available()
{
    return true;
}

double cluster_deadline(const RunOptions& options)
{
    return options.deadline > 0
               ? options.deadline
               : cluster_deadline_base + cluster_deadline_per_second * options.seconds;
}

int run_cluster(const RunOptions& options, RunState& state)
{
    const std::string digest = own_digest();
    Roll roll;
    roll.deadline = cluster_deadline(options);
    mpi_set_deadline(roll.deadline);
    prepare_own_cpu_reading("/");
    mpi_start();
    const int rank = mpi_rank();
    const int size = mpi_size();
    char host[256];
    host_name(host, sizeof host);
    const Fallible build_problem = compare_builds(rank, size, host, roll, digest);
    if (!every_rank_ready(rank, size, host, roll, build_problem.has_value(), build_problem)) {
        mpi_finish();
        return exit_failed;
    }

    // Rank 0 alone writes: the other ranks have no files and no console text.
    RunOptions own = options;
    if (rank != 0) {
        own.no_results = true;
        own.json_file.clear();
        own.quiet = true;
    }
    AtomicFile json_file;
    const Fallible outputs_problem = prepare_outputs(own, state, json_file);
    if (outputs_problem) report_failure(*outputs_problem);
    const bool outputs_ready = !outputs_problem;
    RankRecord record{};
    copy_text(record.host, sizeof record.host, host);
    const Outcome<RankPlace> place = pin_rank(rank, host, roll);
    const Fallible pin_problem = place ? Fallible() : place.failure();
    if (!every_rank_ready(rank, size, host, roll, !outputs_ready || pin_problem.has_value(),
                          pin_problem)) {
        mpi_finish();
        return exit_failed;
    }
    record.cpu = place->cpu;
    record.node = mpi_node_leader();
    record.affinity_cpus = place->affinity_cpus;
    record.affinity_sharers = place->sharers;
    copy_text(record.affinity, sizeof record.affinity, place->affinity);
    describe_system(state.system);
    copy_text(record.cpu_line, sizeof record.cpu_line, state.system.cpu_line);

    // A launcher ends a job it was told to end (Ctrl-C, a scheduler's time
    // limit) with a signal to every rank; rank 0 says so before it ends.
    if (rank == 0)
        say_when_ended_by_signal(("whetstone: " + rank_name(rank, host) + " ended by ").c_str(),
                                 " before the job's end; no report or JSON is written");

    // Rank 0 calibrates once; every rank runs that pass count.
    std::string date;
    if (rank == 0) {
        print_banner(state);
        date = iso_8601_local(std::time(nullptr));
        capture_run_date(state);
        calibrate_pass_count(state);
    }
    go_on_unless_silent(mpi_broadcast(state.passes), rank, host, roll, "the calibration");

    // The self-checked workload, then the reported loops, all ranks together.
    hide_loop_lines();
    run_timed_loops(1, state.pass_scale, 1);
    go_on_unless_silent(mpi_barrier(), rank, host, roll, "the start of the loops");
    const RankShare share = run_reported_loops(state);
    record.waited = share.waited;
    record.cpu_share = share.had;
    record.results = current_loop_results();

    std::vector<RankRecord> records(rank == 0 ? static_cast<size_t>(size) : 0);
    go_on_unless_silent(mpi_gather(&record, sizeof record, rank == 0 ? records.data() : nullptr),
                        rank, host, roll, "the ranks' figures after the loops");
    ClusterRun run;
    if (rank == 0) run = cluster_of(options, state, records);
    repeat_when_a_rank_is_over(rank, size, host, roll, state, run);
    int32_t status = exit_success;
    if (rank == 0) {
        const Outcome<int> written = write_cluster(options, state, date, run, json_file);
        status = written ? *written : report_failure(written.failure());
    }
    // Every rank ends with rank 0's status, whichever of them mpirun reports.
    go_on_unless_silent(mpi_broadcast(status), rank, host, roll, "the job's end");
    mpi_finish();
    return status;
}

}  // namespace whetstone
