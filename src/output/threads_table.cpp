/*
 * Turns a finished threaded run into text for the report and for the console. The report side
 * calls the driver's writers on a run state and adds a line for each thread whose results
 * differed. The console side prints a row per thread, the totals per loop and the scaling, then
 * any warning and the self-check's outcome. The figures are taken as the ThreadedRun holds them,
 * so its totals, mean, scaling and failure count must be filled in beforehand.
 */
#include "threads_table.h"
#include "text.h"
#include "driver/driver.h"
#include "driver/report_notes.h"

#include <cstdio>

namespace whetstone {

void write_totals_report_body(RunState& state, const std::vector<std::string>& lines)
{
    // The order of these calls is the order of the sections in the report, so `lines` follow
    // directly on the self-check they add to.
    write_summary(state);
    run_self_check(state);
    for (const std::string& line : lines) report_printf(state, "%s\n", line.c_str());
    write_system_lines(state);
}

void write_threaded_report_body(RunState& state, const ThreadedRun& run)
{
    write_totals_report_body(state, failed_thread_lines(run));
}

std::string cpu_list_text(const std::vector<int>& cpus)
{
    std::string text;
    for (size_t k = 0; k < cpus.size();) {
        // A run of three or more consecutive CPUs is written as its range.
        size_t end = k;
        while (end + 1 < cpus.size() && cpus[end + 1] == cpus[end] + 1) ++end;
        if (!text.empty()) text += ",";
        // In 0,2,4,5,6,7 the 0 and the 2 stand alone, and from the 4 `end` reaches the 7, which
        // gives "4-7". A pair such as 0,1 fails this test, and its second CPU is written by the
        // next turn of the loop.
        if (end >= k + 2) {
            text += std::to_string(cpus[k]) + "-" + std::to_string(cpus[end]);
            k = end + 1;
        } else {
            text += std::to_string(cpus[k]);
            k += 1;
        }
    }
    return text;
}

std::string threads_report_note(const ThreadedRun& run)
{
    const std::string cpus = cpu_list_text(run.cpus);
    char line[200];
    // This part starts with a semicolon because it is joined on after the CPU list. The list has
    // no fixed longest length, so it is added as a string and kept out of the buffers.
    std::snprintf(line, sizeof line, "; total %.1f MWIPS, single-thread %.1f MWIPS, scaling %.3f",
                  run.total_mwips, run.single_mwips, run.scaling);
    char start[64];
    format_threads_note_start(static_cast<int>(run.threads.size()), start, sizeof start);
    return start + (" on CPUs " + cpus) + line;
}

std::vector<std::string> failed_thread_lines(const ThreadedRun& run)
{
    std::vector<std::string> lines;
    for (const ThreadRun& thread : run.threads) {
        if (!thread.results_differed) continue;
        char line[80];
        // differed_thread_format is used as a printf format, so it must take two ints, the
        // thread's number and then its CPU.
        std::snprintf(line, sizeof line, differed_thread_format, thread.index, thread.cpu);
        lines.push_back(line);
    }
    return lines;
}

// Laid out in the columns of the single-thread table above it: rates end
// under MFLOPS and MOPS, MWIPS under the MWIPS figure, seconds under Seconds.
void write_threads(std::ostream& out, const ThreadedRun& run)
{
    const int count = static_cast<int>(run.threads.size());
    format_to(out, "\nThreads: %d on CPUs %s, %d passes (x 100) each, started together\n\n", count,
              cpu_list_text(run.cpus).c_str(), run.passes);
    for (const ThreadRun& thread : run.threads) {
        char label[40];
        std::snprintf(label, sizeof label, "Thread %d, CPU %d", thread.index, thread.cpu);
        format_to(out, "%-17s%39.3f%19.3f%s\n", label, thread.mwips, thread.results.total_seconds,
                  thread.results_differed ? "   results differed" : "");
    }

    format_to(out, "\n%-50s%s\n\n", "Loop totals over the threads", "MFLOPS      MOPS   Seconds");
    const RunFigures& totals = run.total_figures;
    for (int n = 1; n <= 8; ++n) {
        // Both layouts put the seconds' last digit in column 75, as the thread rows do: an MFLOPS
        // rate ends in column 56 and a MOPS rate in 66, and blanks make up the rest. A width
        // changed in one format has to be matched in the others.
        if (totals.rate_kind[n] == RateKind::mflops) {
            format_to(out, "%-17s%29s %9.3f          %9.3f\n", totals.heading[n], "",
                      totals.rate[n], totals.seconds[n]);
        } else {
            format_to(out, "%-17s%29s           %9.3f%9.3f\n", totals.heading[n], "",
                      totals.rate[n], totals.seconds[n]);
        }
    }
    format_to(out, "\n%-17s%39.3f%19.3f\n", "Total MWIPS", run.total_mwips, totals.total_seconds);
    format_to(out, "%-17s%39.3f\n", "Mean per thread", run.mean_mwips);
    format_to(out, "%-17s%39.3f   total / (%d x single-thread %.3f)\n\n", "Scaling", run.scaling,
              count, run.single_mwips);
    // A scaling of 0 means there was no single-thread figure to compare with, so it must not warn.
    // A scaling of 0.75 is under the limit of 0.8 and warns with "75%".
    if (run.scaling > 0 && run.scaling < scaling_warning_below) {
        format_to(out,
                  "Warning: the threads together ran at %.0f%% of %d single-thread runs. Other\n"
                  "work may be keeping the machine busy, the CPUs may share cores, or the\n"
                  "processor may be slowing down as it heats: the figures may understate it.\n\n",
                  100 * run.scaling, count);
    }

    for (const ThreadRun& thread : run.threads) {
        if (!thread.results_differed) continue;
        format_to(out, "Thread %d on CPU %d: results differed\n", thread.index, thread.cpu);
        for (int32_t k = 0; k < thread.figures.self_check_line_count; ++k)
            format_to(out, " %s\n", thread.figures.self_check_lines[k]);
    }
    // This goes by the count in the run while the loop above goes by each thread's own flag, so
    // whoever fills the run must keep the two in step.
    if (run.failed_threads == 0)
        format_to(out, "Every thread's numeric results were as expected\n");
    std::fflush(stdout);
}

}  // namespace whetstone
