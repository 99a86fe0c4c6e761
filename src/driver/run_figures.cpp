/*
 * Turns a table of loop results into one RunFigures record: each test's figures and texts, the
 * summary figures and the lines of the self-check. capture_figures clears the record, copies the
 * eight tests, then derives the summary and last the check, which needs the result texts already
 * formed. Notes are kept apart, in the RunState, up to a fixed limit.
 */
#include "driver.h"
#include "report_layout.h"
#include "loops/loops.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace whetstone {

namespace {

const double one_third = 0.3333333333333333;

double cube_root(double product)
{
    return std::pow(product, one_third);
}

// The eleven figures of the summary line, each product multiplied in the
// order written.
void summarise(RunFigures& figures, const LoopResultsTable& table)
{
    const double gmean_mflops = cube_root(table.mflops[1] * table.mflops[2] * table.mflops[6]);
    const double vax_mips = 5.0 * cube_root(table.mops[4] * table.mops[3] * table.mops[7]);
    const double summary[summary_figure_count] = {gmean_mflops,    vax_mips,        figures.mwips,
                                                  table.mflops[1], table.mflops[2], table.mflops[6],
                                                  table.mops[5],   table.mops[8],   table.mops[4],
                                                  table.mops[3],   table.mops[7]};
    std::memcpy(figures.summary, summary, sizeof summary);
}

// Compares the formatted texts, not the numbers, so a difference too small to show does not count.
// Each differing test adds a line; the line of success is stored only when none does, so at least
// one line results.
void check(const RunState& run, RunFigures& figures)
{
    figures.non_standard_count = 0;
    figures.self_check_line_count = 0;
    for (int n = 1; n <= 8; ++n) {
        format_expected_text(run, n, figures.expected_text[n]);
        figures.non_standard[n] =
            std::strcmp(figures.expected_text[n], figures.result_text[n]) != 0;
        if (!figures.non_standard[n]) continue;
        figures.non_standard_count += 1;
        std::snprintf(figures.self_check_lines[figures.self_check_line_count++],
                      self_check_line_size, "%s%d%s%s%s%s", differed_test_start, n,
                      differed_test_result, figures.result_text[n], differed_test_expected,
                      figures.expected_text[n]);
    }
    if (figures.non_standard_count == 0) {
        std::strcpy(figures.self_check_lines[figures.self_check_line_count++], results_as_expected);
    }
}

}  // namespace

void capture_run_figures(RunState& run)
{
    capture_figures(run, run.run_figures, LoopResults, run.mwips);
}

void capture_figures(const RunState& run, RunFigures& figures, const LoopResultsTable& table,
                     double run_mwips)
{
    // Leaves entry 0 of the per-test arrays zero, as the tests count from 1. It also means
    // RunFigures must stay a plain struct without members such as std::string.
    std::memset(&figures, 0, sizeof figures);
    std::memcpy(figures.run_date, run.run_date, sizeof figures.run_date);
    figures.run_time = run.run_time;
    figures.passes = run.passes;
    figures.pass_scale = run.pass_scale;
    figures.target_seconds = run.target_seconds;
    for (int n = 1; n <= 8; ++n) {
        std::memcpy(figures.heading[n], table.heading[n], sizeof figures.heading[n]);
        // The copy takes a fixed number of bytes, so a heading that fills the field still gets its
        // terminator.
        figures.heading[n][sizeof figures.heading[n] - 1] = '\0';
        figures.result[n] = table.result[n];
        format_result_text(table.result[n], figures.result_text[n]);
        figures.ops[n] = table.ops[n];
        figures.seconds[n] = table.seconds[n];
        figures.rate_kind[n] = table.rate_kind[n];
        figures.rate[n] = table.rate_kind[n] == RateKind::mflops ? table.mflops[n] : table.mops[n];
    }
    figures.total_seconds = table.total_seconds;
    figures.check_sum = table.check_sum;
    figures.mwips = run_mwips;
    // summarise reads figures.mwips, so it must be set before this call.
    summarise(figures, table);
    check(run, figures);
}

void add_report_note(RunState& run, const char* text)
{
    // A note beyond the limit is dropped silently; one too long for its slot is cut by snprintf.
    if (run.report_note_count >= report_note_limit) return;
    std::snprintf(run.report_notes[run.report_note_count],
                  sizeof run.report_notes[run.report_note_count], "%s", text);
    run.report_note_count += 1;
}

void clear_report_notes(RunState& run)
{
    run.report_note_count = 0;
}

}  // namespace whetstone
