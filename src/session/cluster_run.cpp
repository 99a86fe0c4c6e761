#include "cluster_run.h"
#include "run_conditions.h"
#include "../output/verdict_text.h"
#include "cluster.h"
#include "cpu_choice.h"
#include "mpi_ranks.h"
#include "build_info.h"
#include "../driver/driver.h"
#include "../output/cluster_table.h"
#include "../output/json_writer.h"
#include "../output/threads_table.h"
#include "../platform/platform.h"
#include "../sysinfo/sysinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// What each rank sends rank 0 before anything runs: its host and its build.
// Fixed-size texts, so that builds of other versions still gather.
struct BuildRecord {
    char host[256];
    char build[2048];
};

// What each rank sends rank 0 after the reported run.
struct RankRecord {
    char host[256];
    char cpu_line[sizeof ::cpu_line];
    char affinity[512];
    int32_t cpu;
    LoopResultsTable results;
};

void copy_text(char* out, size_t size, const std::string& text)
{
    std::snprintf(out, size, "%s", text.c_str());
}

std::string rank_name(int rank, const char* host)
{
    return "rank " + std::to_string(rank) + " on " + host;
}

// Version, compiler, flags and target: a rank of another build would measure
// something else, so rank 0 refuses it.
void check_builds(int rank, int size, const char* host)
{
    BuildRecord own{};
    copy_text(own.host, sizeof own.host, host);
    copy_text(own.build, sizeof own.build,
              std::string("version ") + whetstone_version + ", compiler " + whetstone_compiler +
                  ", flags \"" + whetstone_flags + "\", target " + whetstone_target);
    std::vector<BuildRecord> all(rank == 0 ? static_cast<size_t>(size) : 0);
    mpi_gather(&own, sizeof own, rank == 0 ? all.data() : nullptr);
    for (int k = 1; k < static_cast<int>(all.size()); ++k) {
        const BuildRecord& other = all[static_cast<size_t>(k)];
        if (std::strcmp(other.build, own.build) == 0) continue;
        mpi_abort(rank_name(k, other.host) + " runs another build than rank 0 on " + host + ": " +
                      other.build + "; rank 0: " + own.build + "; every rank must run the same",
                  1);
    }
}

// Each rank pins itself to one CPU of its own affinity, chosen by its place
// among the ranks on its host; more ranks than CPUs share them in turn.
int pin_rank(int rank, const char* host, std::string& affinity)
{
    const std::vector<int> usable = usable_cpu_list();
    affinity = cpu_list_text(usable);
    if (usable.empty()) mpi_abort(rank_name(rank, host) + " cannot tell which CPUs it may use", 1);
    const int cpu = usable[static_cast<size_t>(mpi_node_rank()) % usable.size()];
    const int error = pin_current_thread(cpu);
    if (error != 0) {
        mpi_abort(rank_name(rank, host) + " cannot pin itself to CPU " + std::to_string(cpu) +
                      ": " + cpu_error_text(error),
                  1);
    }
    return cpu;
}

// Rank 0's part once every rank's record is in: the console, the report and
// the JSON document. Returns the exit status.
int write_cluster(const RunOptions& options, const std::string& date,
                  const std::vector<RankRecord>& records, AtomicFile& json_file)
{
    ClusterRun run;
    run.passes = current_passes();
    run.pass_scale = current_pass_scale();
    run.slow_percent = options.slow_percent;
    for (size_t k = 0; k < records.size(); ++k) {
        RankRun rank;
        rank.rank = static_cast<int>(k);
        rank.host = records[k].host;
        rank.cpu_line = records[k].cpu_line;
        rank.affinity = records[k].affinity;
        rank.cpu = records[k].cpu;
        rank.results = records[k].results;
        run.ranks.push_back(rank);
    }
    total_cluster(run);
    print_cluster(run);

    // The verdict of the job as rank 0 sees it: its target time, every
    // rank's self-check and rank 0's machine. The clock and the other work
    // are not measured around a job whose ranks share the machines.
    Session session;
    session.labels.label = options.label;
    session.labels.context = options.context;
    std::vector<int> cpus;
    for (const RankRun& rank : run.ranks)
        if (rank.host == run.ranks.front().host) cpus.push_back(rank.cpu);
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    describe_session_machine(session, cpus);
    session.runs.push_back(run.total_figures);
    const int ranks = static_cast<int>(run.ranks.size());
    const bool checks_ok = run.failed_ranks == 0;
    session.verdicts.push_back(run_verdict(session, 0, options.seconds, ranks, checks_ok));
    session.verdict = session_verdict(session, options.seconds, ranks, checks_ok, 1, 0);
    std::fputs(verdict_console_text(session.verdict).c_str(), stdout);
    std::fflush(stdout);

    set_run_figures(run.total_figures);
    add_report_note(ranks_report_note(run).c_str());
    add_report_note(verdict_report_note(session.verdicts.back()).c_str());
    write_report_header();
    write_cluster_report_body(run);
    bool saved = close_results_file();
    if (!options.json_file.empty()) {
        const std::string document =
            session_json(options, date, session.runs, nullptr, {}, false, &run, &session);
        saved = commit_json(options, json_file, document) && saved;
    }
    if (!saved) return exit_output_failed;
    if (!checks_ok || (options.strict && !session.verdict.valid)) return exit_wrong_result;
    return exit_success;
}

}  // namespace

bool cluster_runs_available()
{
    return true;
}

int run_cluster(const RunOptions& options)
{
    mpi_start();
    const int rank = mpi_rank();
    const int size = mpi_size();
    char host[256];
    host_name(host, sizeof host);
    check_builds(rank, size, host);

    // Rank 0 alone writes: the other ranks have no files and no console text.
    RunOptions own = options;
    if (rank != 0) {
        own.no_results = true;
        own.json_file.clear();
        own.quiet = true;
    }
    AtomicFile json_file;
    if (!prepare_outputs(own, json_file))
        mpi_abort(rank_name(rank, host) + " cannot write its outputs; the job ends", 1);
    RankRecord record{};
    copy_text(record.host, sizeof record.host, host);
    std::string affinity;
    record.cpu = pin_rank(rank, host, affinity);
    copy_text(record.affinity, sizeof record.affinity, affinity);
    describe_system();
    copy_text(record.cpu_line, sizeof record.cpu_line, cpu_line);

    // Rank 0 calibrates once; every rank runs that pass count.
    std::string date;
    if (rank == 0) {
        print_banner();
        date = iso_8601_local(std::time(nullptr));
        capture_run_date();
        calibrate_pass_count();
    }
    int32_t pass_count = current_passes();
    mpi_broadcast(pass_count);
    set_pass_count(pass_count);

    // The self-checked workload, then the reported loops, all ranks together.
    hide_loop_lines();
    run_timed_loops(1, current_pass_scale(), 1);
    mpi_barrier();
    run_timed_loops(pass_count, current_pass_scale(), 0);
    record.results = current_loop_results();

    std::vector<RankRecord> records(rank == 0 ? static_cast<size_t>(size) : 0);
    mpi_gather(&record, sizeof record, rank == 0 ? records.data() : nullptr);
    int32_t status = rank == 0 ? write_cluster(options, date, records, json_file) : 0;
    // Every rank ends with rank 0's status, whichever of them mpirun reports.
    mpi_broadcast(status);
    mpi_finish();
    return status;
}
