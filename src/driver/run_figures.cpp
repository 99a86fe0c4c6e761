#include "driver.h"
#include "../loops/loops.h"

#include <cmath>
#include <cstdio>
#include <cstring>

RunFigures run_figures;
char report_notes[report_note_limit][200];
int32_t report_note_count = 0;

namespace {

const double one_third = 0.3333333333333333;

double cube_root(double product)
{
    return std::pow(product, one_third);
}

// The eleven figures of the summary line, each product multiplied in the
// order written.
void summarise(RunFigures& figures)
{
    const double gmean_mflops =
        cube_root(LoopResults.mflops[1] * LoopResults.mflops[2] * LoopResults.mflops[6]);
    const double vax_mips =
        5.0 * cube_root(LoopResults.mops[4] * LoopResults.mops[3] * LoopResults.mops[7]);
    const double summary[summary_figure_count] = {
        gmean_mflops,          vax_mips,              mwips,
        LoopResults.mflops[1], LoopResults.mflops[2], LoopResults.mflops[6],
        LoopResults.mops[5],   LoopResults.mops[8],   LoopResults.mops[4],
        LoopResults.mops[3],   LoopResults.mops[7]};
    std::memcpy(figures.summary, summary, sizeof summary);
}

void check(RunFigures& figures)
{
    figures.non_standard_count = 0;
    figures.self_check_line_count = 0;
    for (int n = 1; n <= 8; ++n) {
        format_expected_text(n, figures.expected_text[n]);
        figures.non_standard[n] = std::strcmp(figures.expected_text[n], figures.result_text[n]) != 0;
        if (!figures.non_standard[n]) continue;
        figures.non_standard_count += 1;
        std::snprintf(figures.self_check_lines[figures.self_check_line_count++],
                      self_check_line_size, " Test %d Non-standard result was %s instead of %s", n,
                      figures.result_text[n], figures.expected_text[n]);
    }
    if (figures.non_standard_count == 0) {
        std::strcpy(figures.self_check_lines[figures.self_check_line_count++],
                    " Numeric results were as expected");
    }
}

}  // namespace

void capture_run_figures()
{
    RunFigures& figures = run_figures;
    std::memset(&figures, 0, sizeof figures);
    std::memcpy(figures.run_date, run_date, sizeof figures.run_date);
    figures.passes = passes;
    figures.pass_scale = pass_scale;
    figures.target_seconds = target_seconds;
    for (int n = 1; n <= 8; ++n) {
        std::memcpy(figures.heading[n], LoopResults.heading[n], sizeof figures.heading[n]);
        figures.heading[n][sizeof figures.heading[n] - 1] = '\0';
        figures.result[n] = LoopResults.result[n];
        format_result_text(LoopResults.result[n], figures.result_text[n]);
        figures.ops[n] = LoopResults.ops[n];
        figures.seconds[n] = LoopResults.seconds[n];
        figures.rate_kind[n] = LoopResults.rate_kind[n];
        figures.rate[n] = LoopResults.rate_kind[n] == 1 ? LoopResults.mflops[n] : LoopResults.mops[n];
    }
    figures.total_seconds = LoopResults.total_seconds;
    figures.check_sum = LoopResults.check_sum;
    figures.mwips = mwips;
    summarise(figures);
    check(figures);
}

void add_report_note(const char* text)
{
    if (report_note_count >= report_note_limit) return;
    std::snprintf(report_notes[report_note_count], sizeof report_notes[report_note_count], "%s",
                  text);
    report_note_count += 1;
}

void clear_report_notes()
{
    report_note_count = 0;
}
