// Writes the JSON documents of the shapes a session can take (one run,
// repeats with statistics, threads, each CPU, a cluster job with and without
// its repeat, --repeat auto, an interrupted session, unknown facts and
// figures that are not finite) into the folder it is given, for the schema
// check to validate: the writer's every branch, without running the loops.
#include "output/json_writer.h"
#include "output/session_records.h"
#include "fakes/sample_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

using namespace whetstone;

namespace {

// Takes the figures of run_of(1) and turns entry 5 into a failure. The flag, the count of 1, the
// result text and the self-check line have to agree, as they all tell of the same failure.
RunFigures failed_run()
{
    RunFigures run = run_of(1);
    run.non_standard[5] = true;
    run.non_standard_count = 1;
    // 17 decimals make 9.0 into 19 characters, so the width of 24 puts five blanks in front; the
    // text reaches the writer with its padding.
    std::snprintf(run.result_text[5], sizeof run.result_text[5], "%24.17f", 9.0);
    std::strcpy(run.self_check_lines[0], " Test 5 Non-standard result was 9 instead of 2.5");
    return run;
}

// Fixed values in place of the clock's and the machine's, so the documents do not change with the
// day or the host.
JsonContext context_of()
{
    JsonContext context;
    context.date = "2026-12-14T07:00:00+00:00";
    context.host = "alpha";
    context.logical_cpus = 4;
    std::strcpy(context.system.cpu_vendor, "GenuineIntel");
    return context;
}

// Gives each run its own conditions and verdict, at the same index as the run. With known false
// the conditions keep their defaults, the verdict is not valid and carries a reason, and several
// machine facts stay unset.
Session session_of(const std::vector<RunFigures>& runs, bool known)
{
    Session session;
    session.runs = runs;
    for (size_t k = 0; k < runs.size(); ++k) {
        RunConditions conditions;
        if (known) {
            conditions.runnable_tasks = 1;
            conditions.runnable_others = 0;
            conditions.mhz_before = conditions.mhz_after = 2100;
        }
        session.conditions.push_back(conditions);
        RunVerdict verdict;
        verdict.valid = known;
        if (!known) verdict.reasons.push_back("runnable tasks could not be read");
        session.verdicts.push_back(verdict);
    }
    // Copied from the first run, so runs must not be empty. The note is added to the copy and does
    // not appear in the runs' own verdicts.
    session.verdict = session.verdicts.front();
    session.verdict.notes.push_back("virtual machine");
    MachineFingerprint& m = session.machine;
    std::strcpy(m.host_name, "alpha");
    std::strcpy(m.kernel, "Linux 6.1.0");
    std::strcpy(m.cpu_brand, "Test CPU");
    std::strcpy(m.cpu_vendor, "GenuineIntel");
    // Kept when known is false; otherwise the block below replaces it with 1.
    m.boost = -1;
    if (known) {
        std::strcpy(m.os, "Debian GNU/Linux 12 (bookworm)");
        m.logical_cpus = 4;
        m.physical_cores = 2;
        m.threads_per_core = 2;
        m.memory_kb = 1 << 20;
        m.boost = 1;
    }
    m.usable_cpu_count = 4;
    std::strcpy(m.affinity, "0-3");
    return session;
}

ThreadedRun threaded_of()
{
    ThreadedRun threaded;
    threaded.cpus = {0, 1};
    threaded.single_figures = run_of(1);
    threaded.single_mwips = 1000;
    for (int k = 0; k < 2; ++k) {
        ThreadRun thread;
        thread.index = k + 1;
        thread.cpu = k;
        thread.figures = k ? failed_run() : run_of(1);
        thread.results_differed = k == 1;
        threaded.threads.push_back(thread);
    }
    threaded.total_figures = run_of(0.5);
    threaded.scaling = 0.99;
    return threaded;
}

// Three ranks on two hosts, the last one alone on "b" with other figures than the first two. With
// repeated true each rank also gets the values of a second measurement.
ClusterRun cluster_of(bool repeated)
{
    ClusterRun cluster;
    cluster.passes = 20;
    cluster.pass_scale = 100;
    for (int k = 0; k < 3; ++k) {
        RankRun rank;
        rank.rank = k;
        rank.host = k < 2 ? "a" : "b";
        rank.cpu_line = " CPU GenuineIntel, Features Code 1F8BFBFF, Model Code 000C06F2, 2100 MHz";
        rank.affinity = "0-1";
        // Gives 0, 1, 0: the ranks that share host "a" get different CPUs, and all stay within the
        // affinity "0-1".
        rank.cpu = k % 2;
        rank.figures = k == 2 ? run_of(1.5) : run_of(1);
        rank.waited = k == 2 ? -1 : 0;
        // Only rank 2 of the repeated job is slow, and estimate follows it, so the job without a
        // repeat has neither flag set.
        rank.slow = repeated && k == 2;
        rank.estimate = rank.slow;
        if (repeated) {
            rank.repeat_mwips = 700;
            rank.repeat_waited = -2;
        }
        cluster.ranks.push_back(rank);
    }
    cluster.total_figures = run_of(1.0 / 3);
    cluster.total_mwips = 2666;
    cluster.mwips.median = 1000;
    cluster.repeated = repeated;
    // Set in both cases, so the writer also meets a median beside a false repeated flag.
    cluster.repeat_median = 990;
    return cluster;
}

// Returns 0 or 1 so that main can add up the failures. A file that cannot be opened leaves the
// stream failed, the output is then skipped and the result is 1. The folder must exist already, as
// the stream does not create it.
int write(const std::string& folder, const std::string& name, const std::string& text)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << text;
    return out ? 0 : 1;
}

}  // namespace

// A failed write does not stop the later documents; it only turns the exit status into 1. A wrong
// argument count gives 2 before anything is written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: json_documents FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const JsonProgram program{"1.0.0", "GNU 12.2.0", "-O3", "x86_64-linux-gnu", "x87"};
    const JsonContext context = context_of();
    int failures = 0;

    JsonSettings settings;
    settings.passes = 20;
    settings.pass_scale = 100;
    std::vector<RunFigures> one{run_of(1)};
    Session session = session_of(one, true);
    failures +=
        write(folder, "one_run.json",
              results_json(program, context, settings, one, nullptr, nullptr, nullptr, &session));
    failures +=
        write(folder, "no_session.json", results_json(program, context, settings, one, nullptr));

    // Repeats, labelled, with a figure that is not finite and facts unknown.
    std::vector<RunFigures> three{run_of(1), failed_run(), run_of(1.1)};
    // The vector is used again below, so the infinity also reaches the interrupted, repeat_auto
    // and each_cpu documents.
    three[2].rate[3] = std::numeric_limits<double>::infinity();
    SessionStatistics statistics;
    statistics.mwips.median = 950;
    statistics.loops[2].spread = std::nan("");
    JsonSettings repeats = settings;
    repeats.repeat = 3;
    Session labelled = session_of(three, false);
    labelled.labels.label = "nightly";
    labelled.labels.context = {{"build", "42"}, {"branch", "main"}};
    failures += write(
        folder, "repeats.json",
        results_json(program, context, repeats, three, &statistics, nullptr, nullptr, &labelled));

    // 3 of 5 runs done, matching the three runs passed along.
    JsonSettings interrupted = repeats;
    interrupted.repeat = 5;
    interrupted.interrupted = true;
    interrupted.runs_done = 3;
    failures += write(folder, "interrupted.json",
                      results_json(program, context, interrupted, three, &statistics, nullptr,
                                   nullptr, &labelled));

    // Copied from repeats and not from interrupted, whose flag would otherwise come along.
    JsonSettings until = repeats;
    until.repeat = 30;
    until.runs_done = 3;
    // Must be filled before the two lines below write through it. The half width is not a number
    // because, as the stop text says, 3 runs give no interval.
    until.until_stable = JsonUntilStable{};
    until.until_stable->half_width_pct = std::nan("");
    until.until_stable->stopped = "3 runs: no 95 % interval below 6 runs";
    failures += write(
        folder, "repeat_auto.json",
        results_json(program, context, until, three, &statistics, nullptr, nullptr, &labelled));

    JsonSettings two_threads = settings;
    two_threads.threads = 2;
    const std::vector<ThreadedRun> threaded{threaded_of()};
    // The session's single run is the threads' total; the figures of each thread reach the writer
    // through the threaded vector.
    std::vector<RunFigures> totals{threaded.front().total_figures};
    Session threaded_session = session_of(totals, true);
    failures += write(folder, "threads.json",
                      results_json(program, context, two_threads, totals, nullptr, &threaded,
                                   nullptr, &threaded_session));

    Session each = session_of(three, true);
    // The bound must match the size of three. CPU 0 is the fastest and CPU 2 the slowest, which
    // leaves CPU 1 with neither flag.
    for (int k = 0; k < 3; ++k) {
        CpuRun cpu;
        cpu.cpu = k;
        cpu.figures = three[static_cast<size_t>(k)];
        cpu.slowest = k == 2;
        cpu.fastest = k == 0;
        cpu.vs_median = 1;
        each.each_cpu.cpus.push_back(cpu);
    }
    each.each_cpu.median_mwips = 1000;
    failures +=
        write(folder, "each_cpu.json",
              results_json(program, context, settings, three, nullptr, nullptr, nullptr, &each));

    for (const bool repeated : {false, true}) {
        const ClusterRun cluster = cluster_of(repeated);
        std::vector<RunFigures> total{cluster.total_figures};
        Session cluster_session = session_of(total, true);
        failures += write(folder, repeated ? "cluster_repeated.json" : "cluster.json",
                          results_json(program, context, settings, total, nullptr, nullptr,
                                       &cluster, &cluster_session));
    }
    return failures ? 1 : 0;
}
