#include "run.h"
#include "each_cpu_run.h"
#include "run_conditions.h"
#include "statistics.h"
#include "threaded_run.h"
#include "cluster_run.h"
#include "build_info.h"
#include "driver/driver.h"
#include "driver/report_layout.h"
#include "driver/report_notes.h"
#include "output/atomic_file.h"
#include "output/each_cpu_table.h"
#include "output/json_writer.h"
#include "output/outputs_text.h"
#include "output/progress_line.h"
#include "output/session_records.h"
#include "output/statistics_table.h"
#include "output/threads_table.h"
#include "output/verdict_text.h"
#include "platform/platform.h"
#include "platform/platform_calls.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace whetstone {

std::vector<std::string> report_notes_for(const RunOptions& options)
{
    std::vector<std::string> notes;
    if (options.seconds != default_target_seconds) {
        char line[120];
        format_target_time_note(options.seconds, line, sizeof line);
        notes.push_back(line);
    }
    if (!options.label.empty()) notes.push_back(report_note_label + options.label);
    if (!options.context.empty()) {
        std::string line = report_note_context;
        for (size_t k = 0; k < options.context.size(); ++k)
            line += (k ? ", " : "") + options.context[k].first + "=" + options.context[k].second;
        notes.push_back(line);
    }
    return notes;
}

StabilityTarget stability_target(const RunOptions& options)
{
    StabilityTarget target;
    target.target_pct = options.target_ci_pct;
    target.most_runs = options.repeat;
    return target;
}

StabilityCheck stability_of(const RunOptions& options, const std::vector<RunFigures>& runs)
{
    std::vector<double> run_mwips;
    for (const RunFigures& run : runs) run_mwips.push_back(run.mwips);
    return check_stability(run_mwips, stability_target(options));
}

namespace {

void say_json_problem(const RunOptions& options, const std::string& problem)
{
    std::fprintf(stderr, "whetstone: cannot write JSON file %s: %s\n", options.json_file.c_str(),
                 problem.c_str());
}

// The time left of a session, from the parts of runs measured so far (a
// run's loops, or its threaded part), and from the target time before the
// first has ended.
class TimeLeft {
public:
    explicit TimeLeft(double target) : target_seconds_(target) {}
    // Part `index` (from 0) starts now: the time left for it and the `parts_left` after it.
    double at_part(int index, int parts_left)
    {
        const Clock::time_point now = Clock::now();
        if (index == 0) first_start_ = now;
        const double each = index == 0
                                ? target_seconds_
                                : std::chrono::duration<double>(now - first_start_).count() / index;
        return each * (parts_left + 1);
    }

private:
    using Clock = std::chrono::steady_clock;
    double target_seconds_;
    Clock::time_point first_start_;
};

}  // namespace

std::string session_json(const RunOptions& options, const std::string& date,
                         const std::vector<RunFigures>& runs, const SessionStatistics* statistics,
                         const std::vector<ThreadedRun>& threaded, bool interrupted,
                         const ClusterRun* cluster, const Session* session)
{
    JsonProgram program{whetstone_version, whetstone_compiler, whetstone_flags, whetstone_target};
    JsonContext context;
    context.date = date;
    char host[256];
    host_name(host, sizeof host);
    context.host = host;
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    platform().GetSystemInfo(&info);
    context.logical_cpus = info.dwNumberOfProcessors;
    if (session) context.governor = session->machine.governor;
    JsonSettings settings;
    settings.passes = current_passes();
    settings.pass_scale = current_pass_scale();
    settings.target_seconds = options.seconds;
    settings.repeat = options.repeat;
    settings.interrupted = interrupted;
    settings.runs_done = static_cast<int>(runs.size());
    if (!options.thread_cpus.empty())
        settings.threads = static_cast<int>(options.thread_cpus.size());
    if (options.repeat_auto) {
        const StabilityCheck check = stability_of(options, runs);
        settings.until_stable = JsonUntilStable{options.target_ci_pct,
                                                options.repeat,
                                                check.stop == StopReason::stable,
                                                check.interval,
                                                check.half_width_pct,
                                                check.first_run + 1,
                                                check.trend_p,
                                                stability_text(check, stability_target(options))};
    }
    if (options.json_format == RunOptions::JsonFormat::google_benchmark) {
        std::vector<BenchmarkFamily> families = benchmark_families(runs);
        describe_families(families);
        return google_benchmark_json(context, "whetstone", families);
    }
    return results_json(program, context, settings, runs, statistics,
                        threaded.empty() ? nullptr : &threaded, cluster, session);
}

bool prepare_outputs(const RunOptions& options, AtomicFile& json_file)
{
    set_target_seconds(options.seconds);
    set_results_file_name(options.no_results ? nullptr : options.results_file.c_str());
    clear_report_notes();
    for (const std::string& note : report_notes_for(options)) add_report_note(note.c_str());

    prepare_floating_point();
    prepare_console();
    // With the JSON document or the reports on standard output, the console
    // text goes to standard error, so that standard output carries them alone.
    // --quiet silences the console only, never an output the user named.
    const bool output_on_stdout =
        is_standard_output_name(options.json_file) ||
        (!options.no_results && is_standard_output_name(options.results_file));
    if (options.quiet || output_on_stdout) divert_standard_output(options.quiet);
    // Every output is checked before anything is measured: a name that cannot
    // be written stops the run here, with nothing else written.
    // The JSON document is replaced whole when the runs are over; its name is
    // tried at once, so that an interrupted run leaves nothing behind.
    std::string problem;
    if (!options.json_file.empty() && !json_file.prepare(options.json_file, problem)) {
        say_json_problem(options, problem);
        return false;
    }
    if (!open_results_file()) {
        std::fprintf(stderr, "whetstone: cannot open results file %s: %s\n",
                     options.results_file.c_str(), results_file_error_text());
        return false;
    }
    return true;
}

bool commit_json(const RunOptions& options, AtomicFile& json_file, const std::string& document)
{
    std::string problem;
    if (json_file.commit(document, problem)) return true;
    say_json_problem(options, problem);
    return false;
}

int run_with_options(const RunOptions& options)
{
    if (options.mpi) return run_cluster(options);
    AtomicFile json_file;
    if (!prepare_outputs(options, json_file)) return exit_failed;

    print_banner();
    const std::string date = iso_8601_local(std::time(nullptr));
    capture_run_date();
    // Several runs stop between runs on SIGINT or SIGTERM, keeping the runs
    // done; the run under way when the signal came is dropped, unfinished in
    // spirit if not in its loops, which are never interrupted.
    const bool each_cpu = !options.each_cpus.empty();
    const int runs = each_cpu ? static_cast<int>(options.each_cpus.size()) : options.repeat;
    if (runs > 1) watch_interruptions();
    Session session;
    session.labels.label = options.label;
    session.labels.context = options.context;
    describe_session_machine(session, each_cpu ? options.each_cpus : options.thread_cpus);
    const int threads = options.thread_cpus.empty() ? 1 : int(options.thread_cpus.size());
    // A session of several runs, or of a threaded part, shows where it stands.
    ProgressLine progress_line;
    progress_line.start(!options.quiet &&
                        (runs > 1 || options.repeat_auto || !options.thread_cpus.empty()));
    Progress progress;
    progress_line.show(progress);
    calibrate_pass_count();
    if (options.repeat_auto) {
        progress.step = Progress::Step::warm_up;
        progress_line.show(progress);
        std::printf("\nWarm-up run, not reported:\n");
        reported_run();
    }
    progress.step = each_cpu ? Progress::Step::cpu : Progress::Step::run;
    progress.total = runs;
    progress.threads = options.thread_cpus.empty() ? 0 : threads;
    progress.until_stable = options.repeat_auto;
    progress.target_pct = options.target_ci_pct;
    progress.half_width_pct = std::nan("");
    const int parts_per_run = progress.threads > 0 ? 2 : 1;
    TimeLeft time_left(options.seconds);
    // Each part of each run, as it starts.
    auto show_part = [&](int run, bool threaded_part) {
        const int part = (run - 1) * parts_per_run + (threaded_part ? 1 : 0);
        progress.number = run;
        progress.threaded_part = threaded_part;
        progress.seconds_left = time_left.at_part(part, runs * parts_per_run - part - 1);
        progress_line.show(progress);
    };
    std::vector<ThreadedRun> threaded_runs;
    bool saved = true;
    bool checks_ok = true;
    for (int run = 1; run <= runs && !interruption_signal(); ++run) {
        if (each_cpu) progress.cpu = options.each_cpus[static_cast<size_t>(run - 1)];
        show_part(run, false);
        if (run > 1) capture_run_date();
        std::string cpu_note;
        if (each_cpu) {
            const int cpu = options.each_cpus[static_cast<size_t>(run - 1)];
            const std::string failure = pin_for_cpu_run(cpu);
            if (!failure.empty()) {
                std::fprintf(stderr, "whetstone: --each-cpu: %s; stopped after %d of %d CPUs\n",
                             failure.c_str(), run - 1, runs);
                abandon_results_file();
                return exit_failed;
            }
            session.cpus_used = std::to_string(cpu);
            cpu_note = std::string(report_note_cpu) + std::to_string(cpu) +
                       ", pinned (each CPU in turn, " + std::to_string(run) + " of " +
                       std::to_string(runs) + ")";
            std::printf("\nCPU %d (%d of %d)\n", cpu, run, runs);
        }
        RunConditions conditions;
        conditions_before_run(conditions, threads);
        reported_run();
        bool run_ok = true;
        if (!options.thread_cpus.empty()) {
            show_part(run, true);
            threaded_runs.emplace_back();
            ThreadedRun& threaded = threaded_runs.back();
            const std::string failure = run_threaded(options.thread_cpus, threaded);
            if (!failure.empty()) {
                std::fprintf(stderr, "whetstone: %s; no report written\n", failure.c_str());
                abandon_results_file();
                return exit_failed;
            }
            run_ok =
                threaded.failed_threads == 0 && threaded.single_figures.non_standard_count == 0;
        }
        conditions_after_run(conditions);
        if (interruption_signal()) break;
        session.runs.push_back(current_run_figures());
        session.conditions.push_back(conditions);
        run_ok = run_ok && session.runs.back().non_standard_count == 0;
        checks_ok = checks_ok && run_ok;
        session.verdicts.push_back(
            run_verdict(session, session.runs.size() - 1, options.seconds, threads, run_ok));
        if (each_cpu) {
            CpuRun cpu_run;
            cpu_run.cpu = options.each_cpus[static_cast<size_t>(run - 1)];
            cpu_run.figures = session.runs.back();
            session.each_cpu.cpus.push_back(cpu_run);
        }

        // The header carries the run's notes, which its figures and verdict
        // complete, so it follows them.
        clear_report_notes();
        for (const std::string& note : report_notes_for(options)) add_report_note(note.c_str());
        if (!threaded_runs.empty())
            add_report_note(threads_report_note(threaded_runs.back()).c_str());
        if (each_cpu) add_report_note(cpu_note.c_str());
        add_report_note(verdict_report_note(session.verdicts.back()).c_str());
        write_report_header();
        if (!threaded_runs.empty())
            write_threaded_report_body(threaded_runs.back());
        else
            write_report_body();
        saved = save_report() && saved;
        if (options.repeat_auto) {
            const StabilityCheck stability = stability_of(options, session.runs);
            if (stability.stop != StopReason::not_yet) break;
            progress.half_width_pct = stability.half_width_pct;
        }
    }
    progress_line.end();
    const int interruption = interruption_signal();
    if (interruption) {
        abandon_results_file();  // the reports of the runs done are saved already
        std::fprintf(stderr, "whetstone: interrupted after %d of %d runs\n",
                     static_cast<int>(session.runs.size()), runs);
    } else if (!close_results_file()) {
        saved = false;
    }

    SessionStatistics statistics;
    const bool with_statistics = !each_cpu && options.repeat > 1 && session.runs.size() >= 2;
    if (with_statistics) {
        statistics = session_statistics(session.runs);
        std::fputs(statistics_text(statistics, session.runs.front()).c_str(), stdout);
    }
    if (each_cpu && !session.each_cpu.cpus.empty()) {
        flag_cpu_runs(session.each_cpu);
        std::fputs(each_cpu_text(session.each_cpu).c_str(), stdout);
        session.cpus_used = cpu_list_text(options.each_cpus) + " in turn";
    }
    if (!session.runs.empty()) {
        session.verdict = session_verdict(session, options.seconds, threads, checks_ok,
                                          with_statistics ? int(session.runs.size()) : 1,
                                          statistics.mwips.spread);
        std::fputs(verdict_console_text(session.verdict).c_str(), stdout);
    }
    if (options.repeat_auto && !interruption)
        std::printf(
            "\n--repeat auto stopped after %s\n",
            stability_text(stability_of(options, session.runs), stability_target(options)).c_str());
    std::fflush(stdout);
    // Where the reports and the document went, once each is in place.
    OutputsWritten outputs;
    outputs.no_results = options.no_results;
    if (saved) {
        outputs.reports = static_cast<int>(session.runs.size());
        outputs.results_name = is_standard_output_name(options.results_file) ? standard_output_text
                                                                             : options.results_file;
    }
    if (!options.json_file.empty() && !session.runs.empty()) {
        const std::string document =
            session_json(options, date, session.runs, with_statistics ? &statistics : nullptr,
                         threaded_runs, interruption != 0, nullptr, &session);
        if (!commit_json(options, json_file, document))
            saved = false;
        else
            outputs.json_name = is_standard_output_name(options.json_file) ? standard_output_text
                                                                           : options.json_file;
    }
    std::fputs(outputs_text(outputs).c_str(), stdout);
    std::fflush(stdout);
    if (interruption) end_by_signal(interruption);
    if (!saved) return exit_failed;
    // The standard run's closing pause of one second (see run_benchmark).
    platform().Sleep(1000);
    // A signal in the closing pause still ends the program as signals do.
    if (const int late = interruption_signal()) end_by_signal(late);
    if (!checks_ok || (options.strict && !session.verdict.valid)) return exit_wrong_result;
    return exit_success;
}

}  // namespace whetstone
