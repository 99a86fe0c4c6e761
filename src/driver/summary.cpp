#include "driver.h"
#include "figure_text.h"
#include "report_layout.h"

#include <cstdlib>

namespace {

const double float_rating_scale = 0.05988023952095808;     // 1 / 16.7
const double integer_rating_scale = 0.010309278350515464;  // 1 / 97

}  // namespace

// Build settings, read as base-10 integers at run time. The ratings block is
// written only when both read 1.
const char* ratings_setting_1 = "2";
const char* ratings_setting_2 = "1";

void write_figure(double figure)
{
    char text[figure_text_size];
    format_figure(figure, text);
    report_printf("%s", text);
}

void write_summary()
{
    const double gmean_mflops = run_figures.summary[0];
    const double vax_mips = run_figures.summary[1];

    report_printf("%s\n%s\n", summary_heading_1, summary_heading_2);
    for (double figure : run_figures.summary) write_figure(figure);
    report_printf("\n\n");

    if (std::atoi(ratings_setting_1) != 1 || std::atoi(ratings_setting_2) != 1) return;
    report_printf("%s\n", ratings_heading);
    const int32_t float_whets = truncate_to_int32(gmean_mflops * float_rating_scale * 100.0);
    const int32_t integer_whets = truncate_to_int32(vax_mips * integer_rating_scale * 100.0);
    report_printf(ratings_line_format, integer_whets, float_whets);
    report_printf("\n\n");
}
