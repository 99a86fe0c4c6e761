#include "run.h"
#include "../platform/platform.h"
#include "../platform/windows_api.h"

#include <cstdio>

std::vector<std::string> report_notes_for(const Options& options)
{
    std::vector<std::string> notes;
    if (options.seconds != 10) {
        char line[120];
        std::snprintf(line, sizeof line, " Non-standard target time: %g seconds per run, not 10",
                      options.seconds);
        notes.push_back(line);
    }
    return notes;
}

int run_with_options(const Options& options)
{
    target_seconds = options.seconds;
    results_file_name = options.no_results ? nullptr : options.results_file.c_str();
    clear_report_notes();
    for (const std::string& note : report_notes_for(options)) add_report_note(note.c_str());

    prepare_console();
    print_banner();
    capture_run_date();
    if (!open_results_file()) {
        std::fprintf(stderr, "whetstone: cannot open results file %s: %s\n", results_file_name,
                     results_file_error_text());
        explain_results_file_failure();
        return 1;
    }
    calibrate_pass_count();
    Session session;
    bool saved = true;
    for (int run = 1; run <= options.repeat; ++run) {
        if (run > 1) capture_run_date();
        write_report_header();
        reported_run();
        write_report_body();
        session.runs.push_back(run_figures);
        saved = save_report() && saved;
    }
    if (!close_results_file()) saved = false;
    if (!saved) return 1;
    Sleep(1000);
    return 0;
}
