/*
 * Collects a report in RunState's buffer and appends it to the results file in one call.
 * report_printf formats text and passes it byte by byte to append_byte; an overflow at either step
 * sets a flag that makes save_report refuse the whole report. open_results_file comes first, since
 * it empties the buffer, and closing saves whatever has gathered since.
 */
#include "driver.h"
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>

namespace whetstone {

namespace {

void append_byte(ReportState& report, char byte)
{
    // One byte stays reserved for the terminator, so report_text can be read as a string at any
    // moment; the text holds at most 32767 bytes.
    if (report.report_length + 1 >= sizeof report.report_buffer) {
        report.report_overflowed = true;
        return;
    }
    report.report_buffer[report.report_length++] = byte;
    report.report_buffer[report.report_length] = '\0';
}

// Leaves results_file alone, so a save can start the next report on the same open file.
void begin_report(ReportState& report)
{
    report.report_length = 0;
    report.report_buffer[0] = '\0';
    report.report_overflowed = false;
}

__attribute__((format(printf, 2, 0))) void report_vprintf(ReportState& report, const char* format,
                                                          va_list arguments)
{
    char line[4096];
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    // A single call that formats to 4096 characters or more spoils the whole report rather than
    // being cut.
    if (length < 0 || static_cast<size_t>(length) >= sizeof line) {
        report.report_overflowed = true;
        return;
    }
    for (int i = 0; i < length; ++i) {
        if (line[i] == '\n') append_byte(report, '\r');
        append_byte(report, line[i]);
    }
}

}  // namespace

bool open_results_file(RunState& run)
{
    begin_report(run.report);
    // Without a file name the run counts as opened, and the handle is not touched.
    if (!run.results_file_name) return true;
    run.report.results_file = results_file_open(run.results_file_name);
    return run.report.results_file >= 0;
}

void report_printf(RunState& run, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    report_vprintf(run.report, format, arguments);
    va_end(arguments);
}

const char* report_text(const RunState& run)
{
    return run.report.report_buffer;
}

bool save_report(RunState& run)
{
    ReportState& report = run.report;
    // An overflow makes the result false even when the report stays in memory only.
    bool saved = !report.report_overflowed;
    if (!run.results_file_name) {
        // No results file: the report stays in memory only.
    } else if (!saved) {
        std::fprintf(stderr, "whetstone: the report is too long for its buffer; %s not written\n",
                     run.results_file_name);
    } else if (!results_file_append(report.results_file, report.report_buffer,
                                    report.report_length)) {
        std::fprintf(stderr, "whetstone: cannot write %s: %s\n", run.results_file_name,
                     results_file_error_text());
        saved = false;
    }
    // The buffer is emptied after a failure too, so a report that could not be written is not
    // tried again by a later save.
    begin_report(report);
    return saved;
}

bool close_results_file(RunState& run)
{
    bool saved = save_report(run);
    if (!run.results_file_name) return saved;
    // The close is attempted whether or not the save worked, but its error is printed only if no
    // earlier one was.
    if (!results_file_close(run.report.results_file) && saved) {
        std::fprintf(stderr, "whetstone: cannot close %s: %s\n", run.results_file_name,
                     results_file_error_text());
        saved = false;
    }
    run.report.results_file = -1;
    return saved;
}

void abandon_results_file(RunState& run)
{
    begin_report(run.report);
    if (run.results_file_name && run.report.results_file >= 0)
        results_file_close(run.report.results_file);
    run.report.results_file = -1;
}

}  // namespace whetstone
