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
#include <iostream>
#include <optional>

namespace whetstone {

std::vector<std::string> report_notes_for(const RunOptions& options)
{
    std::vector<std::string> notes;
    if (options.seconds != default_target_seconds) {
        char line[120];
        format_target_time_note(options.seconds, line, sizeof line);
        notes.push_back(line);
    }
    if (options.given_passes > 0) {
        char line[120];
        format_given_passes_note(options.given_passes, line, sizeof line);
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
    run_mwips.reserve(runs.size());
    for (const RunFigures& run : runs) run_mwips.push_back(run.mwips);
    return check_stability(run_mwips, stability_target(options));
}

namespace {

Failure json_failure(const RunOptions& options, const Failure& problem)
{
    return explained("whetstone: cannot write JSON file " + options.json_file + ": ", problem);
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

std::string session_json(const RunOptions& options, const RunState& run, const std::string& date,
                         const std::vector<RunFigures>& runs, const SessionStatistics* statistics,
                         const std::vector<ThreadedRun>& threaded, bool interrupted,
                         const ClusterRun* cluster, const Session* session)
{
    JsonProgram program{whetstone_version, whetstone_compiler, whetstone_flags, whetstone_target,
                        whetstone_extended_precision};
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
    context.system = run.system;
    JsonSettings settings;
    settings.passes = run.passes;
    settings.passes_given = options.given_passes > 0;
    settings.pass_scale = run.pass_scale;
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
                                                stability_text(check, stability_target(options)),
                                                check.drift_p,
                                                check.spread};
    }
    if (options.json_format == RunOptions::JsonFormat::google_benchmark) {
        std::vector<BenchmarkFamily> families = benchmark_families(runs);
        describe_families(families);
        return google_benchmark_json(context, "whetstone", families);
    }
    return results_json(program, context, settings, runs, statistics,
                        threaded.empty() ? nullptr : &threaded, cluster, session);
}

Fallible prepare_outputs(const RunOptions& options, RunState& run, AtomicFile& json_file)
{
    run.target_seconds = options.seconds;
    run.results_file_name = options.no_results ? nullptr : options.results_file.c_str();
    clear_report_notes(run);
    for (const std::string& note : report_notes_for(options)) add_report_note(run, note.c_str());

    prepare_floating_point();
    prepare_console();
    // With the JSON document or the reports on standard output, the console
    // text goes to standard error, so that standard output carries them alone.
    // --quiet silences the console only, never an output the user named.
    const bool output_on_stdout =
        is_standard_output_name(options.json_file) ||
        (!options.no_results && is_standard_output_name(options.results_file));
    set_console(run, options.quiet ? nullptr : output_on_stdout ? stderr : stdout);
    // Every output is checked before anything is measured: a name that cannot
    // be written stops the run here, with nothing else written.
    // The JSON document is replaced whole when the runs are over; its name is
    // tried at once, so that an interrupted run leaves nothing behind.
    if (!options.json_file.empty()) {
        if (const Fallible problem = json_file.prepare(options.json_file))
            return json_failure(options, *problem);
    }
    if (!open_results_file(run))
        return Failure{exit_failed, "whetstone: cannot open results file " + options.results_file +
                                        ": " + results_file_error_text()};
    return std::nullopt;
}

std::ostream& console_stream(const RunState& run)
{
    static std::ostream nowhere(nullptr);
    if (!run.console) return nowhere;
    return run.console == stderr ? std::cerr : std::cout;
}

Fallible commit_json(const RunOptions& options, const AtomicFile& json_file,
                     const std::string& document)
{
    if (const Fallible problem = json_file.commit(document)) return json_failure(options, *problem);
    return std::nullopt;
}

namespace {

// A session under way: what its runs have left so far, for the next run and
// for the finishing step.
struct SessionState {
    explicit SessionState(RunState& state) : run(state) {}
    RunState& run;     // the one record the driver's steps work on
    std::string date;  // of the session's start, for the JSON document
    bool each_cpu = false;
    int runs = 1;     // asked for: reported runs, or CPUs in turn
    int threads = 1;  // of the threaded part; 1 without one
    Session session;
    std::vector<ThreadedRun> threaded_runs;
    bool saved = true;  // every report saved so far, and the JSON document
    bool checks_ok = true;
    int interruption = 0;  // the signal that stopped the runs; 0: none
    ProgressLine progress_line;
    Progress progress;
    int parts_per_run = 1;
};

// The session's start: the banner, the calibration, the warm-up run of
// --repeat auto, and the progress line set for the runs.
void start_session(const RunOptions& options, SessionState& state)
{
    print_banner(state.run);
    state.date = iso_8601_local(std::time(nullptr));
    capture_run_date(state.run);
    // Several runs stop between runs on SIGINT or SIGTERM, keeping the runs
    // done; the run under way when the signal came is dropped, unfinished in
    // spirit if not in its loops, which are never interrupted.
    state.each_cpu = !options.each_cpus.empty();
    state.runs = state.each_cpu ? static_cast<int>(options.each_cpus.size()) : options.repeat;
    if (state.runs > 1) watch_interruptions();
    state.session.labels.label = options.label;
    state.session.labels.context = options.context;
    describe_session_machine(state.session,
                             state.each_cpu ? options.each_cpus : options.thread_cpus);
    watch_own_cpu();
    state.threads = options.thread_cpus.empty() ? 1 : int(options.thread_cpus.size());
    // A session of several runs, or of a threaded part, shows where it stands.
    Progress& progress = state.progress;
    state.progress_line.start(
        !options.quiet && (state.runs > 1 || options.repeat_auto || !options.thread_cpus.empty()));
    state.progress_line.show(progress);
    if (options.given_passes > 0)
        use_given_pass_count(state.run, options.given_passes);
    else
        calibrate_pass_count(state.run);
    if (options.repeat_auto) {
        progress.step = Progress::Step::warm_up;
        state.progress_line.show(progress);
        console_printf(state.run, "\nWarm-up run, not reported:\n");
        reported_run(state.run);
    }
    progress.step = state.each_cpu ? Progress::Step::cpu : Progress::Step::run;
    progress.total = state.runs;
    progress.threads = options.thread_cpus.empty() ? 0 : state.threads;
    progress.until_stable = options.repeat_auto;
    progress.target_pct = options.target_ci_pct;
    progress.half_width_pct = std::nan("");
    state.parts_per_run = progress.threads > 0 ? 2 : 1;
}

// One run's report: the header carries the run's notes, which its figures
// and verdict complete, so it follows them.
void save_run_report(const RunOptions& options, SessionState& state, const std::string& cpu_note)
{
    RunState& run = state.run;
    clear_report_notes(run);
    for (const std::string& note : report_notes_for(options)) add_report_note(run, note.c_str());
    if (!state.threaded_runs.empty())
        add_report_note(run, threads_report_note(state.threaded_runs.back()).c_str());
    if (state.each_cpu) add_report_note(run, cpu_note.c_str());
    add_report_note(run, verdict_report_note(state.session.verdicts.back()).c_str());
    write_report_header(run);
    if (!state.threaded_runs.empty())
        write_threaded_report_body(run, state.threaded_runs.back());
    else
        write_report_body(run);
    state.saved = save_report(run) && state.saved;
}

// With --each-cpu, run `run` (from 1) pinned to its CPU: the report's note
// of it, or why it could not be pinned.
Outcome<std::string> pin_each_cpu_run(const RunOptions& options, SessionState& state, int run)
{
    const int cpu = options.each_cpus[static_cast<size_t>(run - 1)];
    if (const Fallible failure = pin_for_cpu_run(state.run, cpu))
        return Failure{exit_failed, "whetstone: --each-cpu: " + failure->message +
                                        "; stopped after " + std::to_string(run - 1) + " of " +
                                        std::to_string(state.runs) + " CPUs"};
    state.session.cpus_used = std::to_string(cpu);
    console_printf(state.run, "\nCPU %d (%d of %d)\n", cpu, run, state.runs);
    return std::string(report_note_cpu) + std::to_string(cpu) + ", pinned (each CPU in turn, " +
           std::to_string(run) + " of " + std::to_string(state.runs) + ")";
}

// One reported run (from 1), with its threaded part, its verdict and its
// report. Returns whether the session goes on, or the failure that ends it
// (the results file abandoned then).
Outcome<bool> one_run(const RunOptions& options, SessionState& state, TimeLeft& time_left, int run)
{
    // Each part of each run, as it starts.
    auto show_part = [&](bool threaded_part) {
        const int part = (run - 1) * state.parts_per_run + (threaded_part ? 1 : 0);
        state.progress.number = run;
        state.progress.threaded_part = threaded_part;
        state.progress.seconds_left =
            time_left.at_part(part, state.runs * state.parts_per_run - part - 1);
        state.progress_line.show(state.progress);
    };
    if (state.each_cpu) state.progress.cpu = options.each_cpus[static_cast<size_t>(run - 1)];
    show_part(false);
    if (run > 1) capture_run_date(state.run);
    std::string cpu_note;
    if (state.each_cpu) {
        const Outcome<std::string> pinned = pin_each_cpu_run(options, state, run);
        if (!pinned) {
            abandon_results_file(state.run);
            return pinned.failure();
        }
        cpu_note = *pinned;
    }
    RunConditions conditions;
    conditions_before_run(conditions, state.threads);
    reported_run(state.run);
    bool run_ok = true;
    if (!options.thread_cpus.empty()) {
        show_part(true);
        state.threaded_runs.emplace_back();
        ThreadedRun& threaded = state.threaded_runs.back();
        if (const Fallible failure = run_threaded(state.run, options.thread_cpus, threaded)) {
            abandon_results_file(state.run);
            return Failure{exit_failed, "whetstone: " + failure->message + "; no report written"};
        }
        run_ok = threaded.failed_threads == 0 && threaded.single_figures.non_standard_count == 0;
    }
    conditions_after_run(conditions);
    if (interruption_signal()) return false;
    Session& session = state.session;
    session.runs.push_back(state.run.run_figures);
    session.conditions.push_back(conditions);
    run_ok = run_ok && session.runs.back().non_standard_count == 0;
    state.checks_ok = state.checks_ok && run_ok;
    session.verdicts.push_back(
        run_verdict(session, session.runs.size() - 1, options.seconds, state.threads, run_ok,
                    state.threaded_runs.empty() ? nullptr : &state.threaded_runs.back()));
    if (state.each_cpu) {
        CpuRun cpu_run;
        cpu_run.cpu = options.each_cpus[static_cast<size_t>(run - 1)];
        cpu_run.figures = session.runs.back();
        session.each_cpu.cpus.push_back(cpu_run);
    }
    save_run_report(options, state, cpu_note);
    if (options.repeat_auto) {
        const StabilityCheck stability = stability_of(options, session.runs);
        if (stability.stop != StopReason::not_yet) return false;
        state.progress.half_width_pct = stability.half_width_pct;
    }
    return true;
}

// Every run of the session, until the last, a signal or --repeat auto's stop.
Fallible run_session(const RunOptions& options, SessionState& state)
{
    TimeLeft time_left(options.seconds);
    for (int run = 1; run <= state.runs && !interruption_signal(); ++run) {
        const Outcome<bool> goes_on = one_run(options, state, time_left, run);
        if (!goes_on) return goes_on.failure();
        if (!*goes_on) break;
    }
    state.progress_line.end();
    return std::nullopt;
}

// The session's closing text on the console: the statistics or each CPU's
// table, the verdict and where --repeat auto stopped.
void print_session_end(const RunOptions& options, SessionState& state,
                       SessionStatistics& statistics, bool with_statistics, bool interrupted)
{
    Session& session = state.session;
    std::ostream& console = console_stream(state.run);
    if (with_statistics) {
        statistics = session_statistics(session.runs);
        write_statistics(console, statistics, session.runs.front());
    }
    if (state.each_cpu && !session.each_cpu.cpus.empty()) {
        flag_cpu_runs(session.each_cpu);
        write_each_cpu(console, session.each_cpu);
        session.cpus_used = cpu_list_text(options.each_cpus) + " in turn";
    }
    if (!session.runs.empty()) {
        int repeats = with_statistics ? int(session.runs.size()) : 1;
        double spread = statistics.mwips.robust_spread;
        std::string unsettled;
        int first_counted = 0;
        // --repeat auto's session is judged as its stop rule judged it: the
        // spread of the runs it settled on (its window), and whether it did;
        // the runs it left out are named, but are not its figure.
        if (options.repeat_auto) {
            const StabilityCheck check = stability_of(options, session.runs);
            repeats = check.interval.count;
            spread = check.spread;
            first_counted = check.first_run;
            if (check.stop != StopReason::stable && !interrupted)
                unsettled = stability_text(check, stability_target(options));
        }
        session.verdict =
            session_verdict(session, options.seconds, state.threads, state.checks_ok, repeats,
                            spread, state.threaded_runs, unsettled, first_counted);
        write_verdict(console, session.verdict);
    }
    if (options.repeat_auto && !interrupted)
        console << "\n--repeat auto stopped after "
                << stability_text(stability_of(options, session.runs), stability_target(options))
                << "\nThe interval describes this session's runs, not the machine at another "
                   "time.\n";
    flush_console(state.run);
}

// The finishing step: the results file closed, the closing text, and the
// JSON document of the runs when one is asked for and a run was done.
std::optional<std::string> close_session(const RunOptions& options, SessionState& state)
{
    state.interruption = interruption_signal();
    if (state.interruption) {
        abandon_results_file(state.run);  // the reports of the runs done are saved already
        std::fprintf(stderr, "whetstone: interrupted after %d of %d runs\n",
                     static_cast<int>(state.session.runs.size()), state.runs);
    } else if (!close_results_file(state.run)) {
        state.saved = false;
    }
    SessionStatistics statistics;
    const bool with_statistics =
        !state.each_cpu && options.repeat > 1 && state.session.runs.size() >= 2;
    print_session_end(options, state, statistics, with_statistics, state.interruption != 0);
    if (options.json_file.empty() || state.session.runs.empty()) return std::nullopt;
    return session_json(options, state.run, state.date, state.session.runs,
                        with_statistics ? &statistics : nullptr, state.threaded_runs,
                        state.interruption != 0, nullptr, &state.session);
}

// Where the reports and the document went, once each is in place; then the
// exit status.
int end_session(const RunOptions& options, const SessionState& state, bool json_written)
{
    OutputsWritten outputs;
    outputs.no_results = options.no_results;
    if (state.saved) {
        outputs.reports = static_cast<int>(state.session.runs.size());
        outputs.results_name = is_standard_output_name(options.results_file) ? standard_output_text
                                                                             : options.results_file;
    }
    if (json_written)
        outputs.json_name =
            is_standard_output_name(options.json_file) ? standard_output_text : options.json_file;
    write_outputs(console_stream(state.run), outputs);
    flush_console(state.run);
    if (state.interruption) end_by_signal(state.interruption);
    if (!state.saved) return exit_failed;
    // The standard run's closing pause of one second (see run_benchmark),
    // for a person at the console.
    if (!options.no_pause) platform().Sleep(1000);
    // A signal in the closing pause still ends the program as signals do.
    if (const int late = interruption_signal()) end_by_signal(late);
    if (!state.checks_ok || (options.strict && !state.session.verdict.valid))
        return exit_wrong_result;
    return exit_success;
}

}  // namespace

int run_with_options(const RunOptions& options, RunState& run)
{
    if (options.mpi) return run_cluster(options, run);
    SessionState state(run);
    AtomicFile json_file;
    if (const Fallible problem = prepare_outputs(options, state.run, json_file))
        return report_failure(*problem);
    start_session(options, state);
    if (const Fallible problem = run_session(options, state)) return report_failure(*problem);
    const std::optional<std::string> document = close_session(options, state);
    const Fallible json_problem =
        document ? commit_json(options, json_file, *document) : std::nullopt;
    if (json_problem) {
        state.saved = false;
        report_failure(*json_problem);
    }
    return end_session(options, state, document && !json_problem);
}

}  // namespace whetstone
