/*
 * Runs the history command from checked options to exit status: read the stored runs, analyse
 * them, write the result, then judge the gate. Problems with the arguments or the page's name end
 * the command before any run is read. A later failure to read or write is kept in a status while
 * the remaining output is still attempted. The gate is consulted last and only if that status is
 * still success, so its exit codes never hide a failure.
 */
#include "history.h"
#include "history_writers.h"

#include "compare/read_results.h"
#include "output/atomic_file.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace whetstone {

namespace {

// Starts the messages on standard error. Being a char array, it must be wrapped in std::string
// before a literal can be added to it.
const char command[] = "whetstone history: ";

void print_warning(const ReadWarning& warning)
{
    // A line number above zero is appended, as in "runs.csv:12"; otherwise the file stands alone.
    const std::string where =
        warning.line > 0 ? warning.file + ":" + std::to_string(warning.line) : warning.file;
    std::fprintf(stderr, "%s%s: %s\n", command, printable(where, 4096).c_str(),
                 warning.message.c_str());
}

void write_result(std::ostream& out, HistoryFormat format, const HistoryResult& result)
{
    // There is no default case, so a format added to the enum writes nothing until it gets a case
    // here. The HTML page is not among these formats; it has an option of its own.
    switch (format) {
    case HistoryFormat::text:
        write_history_text(out, result);
        break;
    case HistoryFormat::markdown:
        write_history_markdown(out, result);
        break;
    case HistoryFormat::csv:
        write_history_csv(out, result);
        break;
    case HistoryFormat::json:
        write_history_json(out, result);
        break;
    }
}

// Each series' line on standard error; 4 when one failed, else 5 when one
// could not be judged, else 0.
int gate_status(const HistoryResult& result)
{
    bool failed = false, not_judged = false;
    for (const HistorySeries& series : result.series) {
        if (!series.gate) continue;
        std::fprintf(stderr, "%s%s: %s\n", command, printable(series.name, 200).c_str(),
                     series.gate->reason.c_str());
        // The loop goes on after a failure so that the reason of each judged series is printed.
        // One failed and one unjudged series give exit_slower, whatever their order.
        failed = failed || series.gate->outcome == GateOutcome::fail;
        not_judged = not_judged || series.gate->outcome == GateOutcome::not_judged;
    }
    return failed ? exit_slower : not_judged ? exit_not_judged : exit_success;
}

}  // namespace

int run_history(const HistoryOptions& options)
{
    if (std::count(options.files.begin(), options.files.end(), "-") > 1)
        return report_failure(Failure{exit_usage, std::string(command) +
                                                      "- (standard input) can be read only once "
                                                      "(see whetstone history --help)"});
    // The page's name is checked before anything is read; it never replaces a file read.
    AtomicFile page;
    // When the page itself goes to standard output, the result in the chosen format is not
    // written, since the two would mix in one stream.
    const bool page_on_output = is_standard_output_name(options.html_file);
    if (!options.html_file.empty()) {
        if (!page_on_output) {
            for (const std::string& file : options.files)
                if (same_file(file, options.html_file))
                    return report_failure(
                        Failure{exit_usage, std::string(command) + "--html " + options.html_file +
                                                " would overwrite a file being read"});
        }
        // Preparing the page this early reports an unusable name before time is spent on reading
        // and analysis.
        if (const Fallible problem = page.prepare(options.html_file))
            return report_failure(
                explained(command + ("cannot write " + options.html_file + ": "), *problem));
    }
    if (std::count(options.files.begin(), options.files.end(), "-") > 0) standard_input_as_bytes();
    int status = exit_success;
    // A file that cannot be read sets the status through the captured reference but does not end
    // the command here: whatever series were read are still reported.
    HistoryResult result = read_history(
        options, print_warning, [&status](const std::string& file, const Failure& problem) {
            status = report_failure(explained(command + ("cannot read " + file + ": "), problem));
        });
    if (result.series.empty())
        return report_failure(Failure{exit_failed, std::string(command) + "no stored run found"});
    // Must come before the writers and gate_status, which only read the record.
    analyse_history(result);
    if (!page_on_output) write_result(std::cout, options.format, result);
    // Flushed now because a write error on buffered output may show only at the flush, and the
    // stream test below depends on it.
    std::cout.flush();
    if (!options.html_file.empty()) {
        // The page is built whole in memory and handed over in a single commit.
        std::ostringstream html;
        write_history_html(html, result);
        if (const Fallible problem = page.commit(html.str()))
            status = report_failure(
                explained(command + ("cannot write " + options.html_file + ": "), *problem));
    }
    if (!std::cout)
        status = report_failure(
            Failure{exit_failed, std::string(command) + "cannot write to standard output"});
    // A negative limit means no gate was asked for. After an earlier failure the gate's lines are
    // not printed either, and that failure's status is returned.
    if (options.fail_if_step_down_pct >= 0 && status == exit_success) status = gate_status(result);
    return status;
}

}  // namespace whetstone
