#include "run.h"
#include "statistics.h"
#include "threaded_run.h"
#include "build_info.h"
#include "../driver/driver.h"
#include "../driver/report_layout.h"
#include "../driver/report_notes.h"
#include "../output/atomic_file.h"
#include "../output/json_writer.h"
#include "../output/session_records.h"
#include "../output/statistics_table.h"
#include "../output/threads_table.h"
#include "../platform/platform.h"
#include "../platform/windows_api.h"

#include <cstdio>
#include <cstring>
#include <ctime>

std::vector<std::string> report_notes_for(const RunOptions& options)
{
    std::vector<std::string> notes;
    if (options.seconds != 10) {
        char line[120];
        format_target_time_note(options.seconds, line, sizeof line);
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
    std::vector<double> mwips;
    for (const RunFigures& run : runs) mwips.push_back(run.mwips);
    return check_stability(mwips, stability_target(options));
}

namespace {

void show_progress(int run, int runs)
{
    if (runs < 2 || !standard_error_is_terminal()) return;
    std::fprintf(stderr, "whetstone: run %d of %d\n", run, runs);
    std::fflush(stderr);
}

std::string json_document(const RunOptions& options, const std::string& date,
                          const std::vector<RunFigures>& runs, const SessionStatistics* statistics,
                          const std::vector<ThreadedRun>& threaded, bool interrupted)
{
    JsonProgram program{whetstone_version, whetstone_compiler, whetstone_flags, whetstone_target};
    JsonContext context;
    context.date = date;
    char host[256];
    host_name(host, sizeof host);
    context.host = host;
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    GetSystemInfo(&info);
    context.logical_cpus = info.dwNumberOfProcessors;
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
        settings.until_stable = JsonUntilStable{
            options.target_ci_pct,          options.repeat,        check.stop == StopReason::stable,
            check.interval,                 check.half_width_pct,
            stability_text(check, stability_target(options))};
    }
    if (options.json_format == RunOptions::JsonFormat::google_benchmark) {
        std::vector<BenchmarkFamily> families = benchmark_families(runs);
        describe_families(families);
        return google_benchmark_json(context, "whetstone", families);
    }
    return results_json(program, context, settings, runs, statistics,
                        threaded.empty() ? nullptr : &threaded);
}

}  // namespace

int run_with_options(const RunOptions& options)
{
    set_target_seconds(options.seconds);
    set_results_file_name(options.no_results ? nullptr : options.results_file.c_str());
    clear_report_notes();
    for (const std::string& note : report_notes_for(options)) add_report_note(note.c_str());

    prepare_floating_point();
    prepare_console();
    // With the JSON document on standard output, the console text goes to
    // standard error, so that standard output carries the document alone.
    if (options.quiet || is_standard_output_name(options.json_file))
        divert_standard_output(options.quiet);
    // Every output is checked before anything is measured: a name that cannot
    // be written stops the run here, with nothing else written.
    // The JSON document is replaced whole when the runs are over; its name is
    // tried at once, so that an interrupted run leaves nothing behind.
    AtomicFile json_file;
    std::string problem;
    if (!options.json_file.empty() && !json_file.prepare(options.json_file, problem)) {
        std::fprintf(stderr, "whetstone: cannot write JSON file %s: %s\n",
                     options.json_file.c_str(), problem.c_str());
        return 1;
    }
    if (!open_results_file()) {
        std::fprintf(stderr, "whetstone: cannot open results file %s: %s\n",
                     options.results_file.c_str(), results_file_error_text());
        return 1;
    }

    print_banner();
    const std::string date = iso_8601_local(std::time(nullptr));
    capture_run_date();
    // Several runs stop between runs on SIGINT or SIGTERM, keeping the runs
    // done; the run under way when the signal came is dropped, unfinished in
    // spirit if not in its loops, which are never interrupted.
    if (options.repeat > 1) watch_interruptions();
    calibrate_pass_count();
    if (options.repeat_auto) {
        std::printf("\nWarm-up run, not reported:\n");
        reported_run();
    }
    Session session;
    std::vector<ThreadedRun> threaded_runs;
    bool saved = true;
    for (int run = 1; run <= options.repeat && !interruption_signal(); ++run) {
        show_progress(run, options.repeat);
        if (run > 1) capture_run_date();
        if (!options.thread_cpus.empty()) {
            // The header carries the threads' figures, so it follows them.
            reported_run();
            threaded_runs.emplace_back();
            ThreadedRun& threaded = threaded_runs.back();
            const std::string failure = run_threaded(options.thread_cpus, threaded);
            if (!failure.empty()) {
                std::fprintf(stderr, "whetstone: %s; no report written\n", failure.c_str());
                abandon_results_file();
                return 1;
            }
            add_report_note(threads_report_note(threaded).c_str());
            write_report_header();
            write_threaded_report_body(threaded);
        } else {
            write_report_header();
            reported_run();
            write_report_body();
        }
        if (interruption_signal()) break;
        session.runs.push_back(current_run_figures());
        saved = save_report() && saved;
        if (options.repeat_auto && stability_of(options, session.runs).stop != StopReason::not_yet)
            break;
    }
    const int interruption = interruption_signal();
    if (interruption) {
        abandon_results_file();  // the reports of the runs done are saved already
        std::fprintf(stderr, "whetstone: interrupted after %d of %d runs\n",
                     static_cast<int>(session.runs.size()), options.repeat);
    } else if (!close_results_file()) {
        saved = false;
    }

    SessionStatistics statistics;
    const bool with_statistics = options.repeat > 1 && session.runs.size() >= 2;
    if (with_statistics) {
        statistics = session_statistics(session.runs);
        std::string text = statistics_text(statistics, session.runs.front());
        const char* governor = governor_other_than_performance(system_cpu_directory);
        if (governor) {
            text += std::string("\nNote: the CPU frequency governor is \"") + governor +
                    "\", not \"performance\": the processor's clock may change while it runs.\n";
        }
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    if (options.repeat_auto && !interruption)
        std::printf("\n--repeat auto stopped after %s\n",
                    stability_text(stability_of(options, session.runs),
                                   stability_target(options)).c_str());
    if (!options.json_file.empty() && !session.runs.empty()) {
        const std::string document =
            json_document(options, date, session.runs, with_statistics ? &statistics : nullptr,
                          threaded_runs, interruption != 0);
        if (!json_file.commit(document, problem)) {
            std::fprintf(stderr, "whetstone: cannot write JSON file %s: %s\n",
                         options.json_file.c_str(), problem.c_str());
            saved = false;
        }
    }
    if (interruption) end_by_signal(interruption);
    if (!saved) return 1;
    Sleep(1000);
    return 0;
}
