/*
 * Chooses the decimals before rounding, so 9.999 takes two and prints as "  10.00"; a NaN fails
 * every comparison and takes the three-decimal form.
 */
#include "figure_text.h"

#include <cstdio>

namespace whetstone {

void format_figure(double figure, char out[figure_text_size])
{
    if (figure > 100.0) {
        std::snprintf(out, figure_text_size, "%7.0f", figure);
    } else if (figure > 10.0) {
        std::snprintf(out, figure_text_size, "%7.1f", figure);
    } else if (figure > 1.0) {
        std::snprintf(out, figure_text_size, "%7.2f", figure);
    } else {
        std::snprintf(out, figure_text_size, "%7.3f", figure);
    }
}

}  // namespace whetstone
