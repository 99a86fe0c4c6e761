#include "figure_text.h"

#include <cstdio>

void format_figure(double figure, char out[figure_text_size])
{
    const char* format = "%7.3f";
    if (figure > 100.0) {
        format = "%7.0f";
    } else if (figure > 10.0) {
        format = "%7.1f";
    } else if (figure > 1.0) {
        format = "%7.2f";
    }
    std::snprintf(out, figure_text_size, format, figure);
}
