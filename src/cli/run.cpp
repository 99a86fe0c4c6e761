/*
 * Carries out one invocation: it copies the options into the core's globals, proves that the
 * output files can be written, calibrates once and then repeats the reported run. Each repetition
 * leaves its figures in the global run_figures, which is copied into the session; when thread CPUs
 * are given, the threaded run first replaces those figures by its totals. After the last
 * repetition the results file is closed, statistics are made if there were several runs, and the
 * JSON document is put in place last. Because the steps talk through globals, their order is part
 * of the design.
 */
#include "run.h"
#include "build_info.h"
#include "statistics.h"
#include "threads.h"
#include "../output/json_writer.h"
#include "../platform/platform.h"
#include "../platform/windows_api.h"
#include "../driver/report_notes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

std::vector<std::string> report_notes_for(const Options& options)
{
    std::vector<std::string> notes;
    // The value 10 is exact in a double, so the comparison holds for a target of 10 and adds no
    // note; 10.5 or 0.5 adds one.
    if (options.seconds != 10) {
        char line[120];
        format_target_time_note(options.seconds, line, sizeof line);
        notes.push_back(line);
    }
    return notes;
}

namespace {

// The JSON document is written to a temporary file beside its final name and
// renamed over it when complete. The temporary file is first made (and
// removed again) before anything is measured, so that a name that cannot be
// written is found at once, and an interrupted run leaves nothing behind.
class JsonFile {
public:
    // Covers the early returns of run_with_options too. After a successful commit temporary_ is
    // empty, so the finished document is not touched.
    ~JsonFile() { discard(); }

    // Must succeed before commit, because it sets both names. It proves that a file can be created
    // in that place, not that the final rename will succeed.
    bool prepare(const std::string& name, std::string& problem)
    {
        name_ = name;
        std::error_code error;
        // A temporary file beside a directory's name could be created without trouble, and only
        // the rename after all the measuring would fail. The error_code form does not throw for a
        // name that does not exist yet; that counts as no directory.
        if (std::filesystem::is_directory(name, error)) {
            problem = "it is a directory";
            return false;
        }
        std::random_device random;
        char suffix[40];
        // A random value of 0x2a turns out.json into out.json.0000002a.tmp, so two processes given
        // the same name are unlikely to share a temporary file.
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        temporary_ = name + suffix;
        if (!open(problem)) return false;
        discard();
        // discard() has just cleared the name, and commit opens whatever temporary_ holds, so it
        // is set again.
        temporary_ = name + suffix;
        return true;
    }

    bool commit(const std::string& text, std::string& problem)
    {
        if (!open(problem)) return false;
        bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
        // fflush stands on the left so that it runs even after a short write.
        written = std::fflush(file_) == 0 && written;
        if (!written) problem = std::strerror(errno);
        // A write error may only show when the file is closed, so this result counts as well.
        // Closing also has to come before the replacement, since Windows does not normally replace
        // a file that is still open.
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (written && !closed) problem = std::strerror(errno);
        if (!written || !closed) return false;
        if (!replace_file(temporary_.c_str(), name_.c_str())) {
            problem = results_file_error_text();
            return false;
        }
        // The temporary name no longer exists after the rename; clearing it leaves discard()
        // nothing to remove.
        temporary_.clear();
        return true;
    }

    // May be called repeatedly: the null handle and the empty name make a second call do nothing.
    void discard()
    {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        temporary_.clear();
    }

private:
    bool open(std::string& problem)
    {
        file_ = std::fopen(temporary_.c_str(), "wb");
        if (!file_) {
            problem = std::strerror(errno);
            // Nothing was created under this name, so discard() must not try to remove it.
            temporary_.clear();
            return false;
        }
        return true;
    }

    std::string name_;
    std::string temporary_;
    FILE* file_ = nullptr;
};

void show_progress(int run, int runs)
{
    // Progress goes to standard error, which keeps it out of redirected output, and a single run
    // shows none.
    if (runs < 2 || !standard_error_is_terminal()) return;
    std::fprintf(stderr, "whetstone: run %d of %d\n", run, runs);
    std::fflush(stderr);
}

std::string json_document(const Options& options, const std::string& date,
                          const std::vector<RunFigures>& runs, const SessionStatistics* statistics,
                          const std::vector<ThreadedRun>& threaded)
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
    settings.passes = passes;
    settings.pass_scale = pass_scale;
    settings.target_seconds = options.seconds;
    settings.repeat = options.repeat;
    if (!options.thread_cpus.empty()) settings.threads = static_cast<int>(options.thread_cpus.size());
    return results_json(program, context, settings, runs, statistics,
                        threaded.empty() ? nullptr : &threaded);
}

}  // namespace

int run_with_options(const Options& options)
{
    target_seconds = options.seconds;
    // The global points into the string owned by options, so options must outlive every use of the
    // results file name. Null stands for no results file.
    results_file_name = options.no_results ? nullptr : options.results_file.c_str();
    clear_report_notes();
    for (const std::string& note : report_notes_for(options)) add_report_note(note.c_str());

    prepare_floating_point();
    prepare_console();
    // Every output is checked before anything is measured: a name that cannot
    // be written stops the run here, with nothing else written.
    JsonFile json_file;
    std::string problem;
    if (!options.json_file.empty() && !json_file.prepare(options.json_file, problem)) {
        std::fprintf(stderr, "whetstone: cannot write JSON file %s: %s\n",
                     options.json_file.c_str(), problem.c_str());
        return 1;
    }
    if (!open_results_file()) {
        std::fprintf(stderr, "whetstone: cannot open results file %s: %s\n", results_file_name,
                     results_file_error_text());
        return 1;
    }

    print_banner();
    const std::string date = iso_8601_local(std::time(nullptr));
    capture_run_date();
    calibrate_pass_count();
    Session session;
    std::vector<ThreadedRun> threaded_runs;
    bool saved = true;
    for (int run = 1; run <= options.repeat; ++run) {
        show_progress(run, options.repeat);
        // The first run uses the date captured before calibration; each later run takes its own.
        if (run > 1) capture_run_date();
        if (!options.thread_cpus.empty()) {
            // The header carries the threads' figures, so it follows them.
            reported_run();
            // The reference below is good only until the next emplace_back, so it is not kept
            // beyond this repetition.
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
        // Copied now because the next repetition overwrites run_figures. For a threaded run it
        // holds the totals by this point.
        session.runs.push_back(run_figures);
        // save_report() stands first so that it is still called after an earlier save has failed.
        saved = save_report() && saved;
    }
    if (!close_results_file()) saved = false;

    SessionStatistics statistics;
    if (options.repeat > 1) {
        statistics = session_statistics(session.runs);
        // With a repeat above 1 the loop has stored at least two runs, so front() exists.
        std::string text = statistics_text(statistics, session.runs.front());
        const char* governor = governor_other_than_performance(system_cpu_directory);
        if (governor) {
            text += std::string("\nNote: the CPU frequency governor is \"") + governor +
                    "\", not \"performance\": the processor's clock may change while it runs.\n";
        }
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    if (!options.json_file.empty()) {
        const std::string document =
            json_document(options, date, session.runs, options.repeat > 1 ? &statistics : nullptr,
                          threaded_runs);
        if (!json_file.commit(document, problem)) {
            std::fprintf(stderr, "whetstone: cannot write JSON file %s: %s\n",
                         options.json_file.c_str(), problem.c_str());
            saved = false;
        }
    }
    if (!saved) return 1;
    Sleep(1000);
    return 0;
}
