#include "driver.h"
#include "figure_text.h"

#include <cstdlib>

namespace {

const double float_rating_scale = 0.05988023952095808;   // 1 / 16.7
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

    report_printf(" MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal\n");
    report_printf("  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS\n");
    for (double figure : run_figures.summary) write_figure(figure);
    report_printf("\n\n");

    if (std::atoi(ratings_setting_1) != 1 || std::atoi(ratings_setting_2) != 1) return;
    report_printf(" Vintrel Benchmark Ratings for Tollmark.txt where 100 MHz Pentium = 100\n");
    const int32_t float_whets = truncate_to_int32(gmean_mflops * float_rating_scale * 100.0);
    const int32_t integer_whets = truncate_to_int32(vax_mips * integer_rating_scale * 100.0);
    report_printf(" Integer Whets %d, Float Whets %d\n\n", integer_whets, float_whets);
}
