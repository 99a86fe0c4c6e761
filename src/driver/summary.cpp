/*
 * Writes the report's closing summary from figures already held in the run: two heading lines, the
 * summary figures in array order, then optionally two ratings scaled from the first two figures.
 */
#include "driver.h"
#include "figure_text.h"
#include "report_layout.h"

#include <cstdlib>

namespace whetstone {

namespace {

const double float_rating_scale = 0.05988023952095808;     // 1 / 16.7
const double integer_rating_scale = 0.010309278350515464;  // 1 / 97

}  // namespace

void write_figure(RunState& run, double figure)
{
    char text[figure_text_size];
    format_figure(figure, text);
    report_printf(run, "%s", text);
}

// The ratings block is written only when both build settings read 1.
void write_summary(RunState& run)
{
    const double gmean_mflops = run.run_figures.summary[0];
    const double vax_mips = run.run_figures.summary[1];

    report_printf(run, "%s\n%s\n", summary_heading_1, summary_heading_2);
    for (double figure : run.run_figures.summary) write_figure(run, figure);
    report_printf(run, "\n\n");

    // Text with no leading number reads as 0, so it also ends the summary here.
    if (std::atoi(run.ratings_setting_1) != 1 || std::atoi(run.ratings_setting_2) != 1) return;
    report_printf(run, "%s\n", ratings_heading);
    // Hundredths, cut rather than rounded: 1000 * 0.0598802 * 100 = 5988.02 gives 5988.
    const int32_t float_whets = truncate_to_int32(gmean_mflops * float_rating_scale * 100.0);
    const int32_t integer_whets = truncate_to_int32(vax_mips * integer_rating_scale * 100.0);
    // The integer rating goes first, the reverse of the order computed.
    report_printf(run, ratings_line_format, integer_whets, float_whets);
    report_printf(run, "\n\n");
}

}  // namespace whetstone
