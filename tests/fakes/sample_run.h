// The figures of one run of the eight loops, made up and scaled: times grow
// and rates fall with `scale`. For the writers' tests, which need a run's
// record without running the loops.
#pragma once

#include "driver/driver.h"

#include <cstdio>
#include <cstring>

inline whetstone::RunFigures run_of(double scale)
{
    whetstone::RunFigures run{};
    run.run_time = 1796000000;
    run.passes = 20;
    run.pass_scale = 100;
    const char* headings[9] = {"",
                               "N1 floating point",
                               "N2 floating point",
                               "N3 if then else",
                               "N4 fixed point",
                               "N5 sin,cos etc.",
                               "N6 floating point",
                               "N7 assignments",
                               "N8 exp,sqrt etc."};
    for (int n = 1; n <= 8; ++n) {
        std::strcpy(run.heading[n], headings[n]);
        std::snprintf(run.result_text[n], sizeof run.result_text[n], "%24.17f", 0.5 * n);
        std::snprintf(run.expected_text[n], sizeof run.expected_text[n], "%24.17f", 0.5 * n);
        run.result[n] = 0.5 * n;
        run.ops[n] = 1e6 * n;
        run.seconds[n] = 0.01 * n * scale;
        run.rate[n] = 100.0 * n / scale;
        run.rate_kind[n] =
            n == 1 || n == 2 || n == 6 ? whetstone::RateKind::mflops : whetstone::RateKind::mops;
    }
    for (int k = 0; k < whetstone::summary_figure_count; ++k)
        run.summary[k] = 10.0 * (k + 1) / scale;
    run.total_seconds = 0.5 * scale;
    run.mwips = 1000 / scale;
    std::strcpy(run.self_check_lines[0], " Numeric results were as expected");
    run.self_check_line_count = 1;
    return run;
}
