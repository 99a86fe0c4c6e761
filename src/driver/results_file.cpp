#include "driver.h"
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>

const char* results_file_name = "Whets.txt";

namespace {

// Room for far more than the longest report (the eleven summary figures at
// their widest are about 3.5 KB); a report that does not fit is not written
// at all rather than cut short.
char report_buffer[32768];
size_t report_length;
bool report_overflowed;
int results_file = -1;

void append_byte(char byte)
{
    if (report_length + 1 >= sizeof report_buffer) {
        report_overflowed = true;
        return;
    }
    report_buffer[report_length++] = byte;
    report_buffer[report_length] = '\0';
}

void begin_report()
{
    report_length = 0;
    report_buffer[0] = '\0';
    report_overflowed = false;
}

}  // namespace

bool open_results_file()
{
    begin_report();
    if (!results_file_name) return true;
    results_file = results_file_open(results_file_name);
    return results_file >= 0;
}

void report_printf(const char* format, ...)
{
    char line[4096];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0 || static_cast<size_t>(length) >= sizeof line) {
        report_overflowed = true;
        return;
    }
    for (int i = 0; i < length; ++i) {
        if (line[i] == '\n') append_byte('\r');
        append_byte(line[i]);
    }
}

const char* report_text()
{
    return report_buffer;
}

bool save_report()
{
    bool saved = !report_overflowed;
    if (!results_file_name) {
        // No results file: the report stays in memory only.
    } else if (!saved) {
        std::fprintf(stderr, "whetstone: the report is too long for its buffer; %s not written\n",
                     results_file_name);
    } else if (!results_file_append(results_file, report_buffer, report_length)) {
        std::fprintf(stderr, "whetstone: cannot write %s: %s\n", results_file_name,
                     results_file_error_text());
        saved = false;
    }
    begin_report();
    return saved;
}

bool close_results_file()
{
    bool saved = save_report();
    if (!results_file_name) return saved;
    if (!results_file_close(results_file) && saved) {
        std::fprintf(stderr, "whetstone: cannot close %s: %s\n", results_file_name,
                     results_file_error_text());
        saved = false;
    }
    results_file = -1;
    return saved;
}

void abandon_results_file()
{
    begin_report();
    if (results_file_name && results_file >= 0) results_file_close(results_file);
    results_file = -1;
}
