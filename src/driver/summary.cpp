#include "driver.h"
#include "figure_text.h"
#include "../loops/loops.h"

#include <cmath>
#include <cstdlib>

namespace {

const double one_third = 0.3333333333333333;
const double float_rating_scale = 0.05988023952095808;   // 1 / 16.7
const double integer_rating_scale = 0.010309278350515464;  // 1 / 97

double cube_root(double product)
{
    return std::pow(product, one_third);
}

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
    const double gmean_mflops =
        cube_root(LoopResults.mflops[1] * LoopResults.mflops[2] * LoopResults.mflops[6]);
    const double vax_mips =
        5.0 * cube_root(LoopResults.mops[4] * LoopResults.mops[3] * LoopResults.mops[7]);

    report_printf(" MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal\n");
    report_printf("  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS\n");
    const double figures[11] = {gmean_mflops,          vax_mips,
                                mwips,                 LoopResults.mflops[1],
                                LoopResults.mflops[2], LoopResults.mflops[6],
                                LoopResults.mops[5],   LoopResults.mops[8],
                                LoopResults.mops[4],   LoopResults.mops[3],
                                LoopResults.mops[7]};
    for (double figure : figures) write_figure(figure);
    report_printf("\n\n");

    if (std::atoi(ratings_setting_1) != 1 || std::atoi(ratings_setting_2) != 1) return;
    report_printf(" Vintrel Benchmark Ratings for Tollmark.txt where 100 MHz Pentium = 100\n");
    const int32_t float_whets = truncate_to_int32(gmean_mflops * float_rating_scale * 100.0);
    const int32_t integer_whets = truncate_to_int32(vax_mips * integer_rating_scale * 100.0);
    report_printf(" Integer Whets %d, Float Whets %d\n\n", integer_whets, float_whets);
}
