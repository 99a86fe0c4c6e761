// The seven-character text of a summary figure, shared by the report and by
// every reader that shows figures as the report does.
#pragma once

namespace whetstone {

// Room for the widest figure: "%7.0f" of the largest double is 309 characters.
const int figure_text_size = 320;

// More than 100 takes no decimals, more than 10 one, more than 1 two, and
// anything else (zero and negative values included) three; the choice is made
// from the unformatted value. A figure too wide for seven characters is
// written whole.
void format_figure(double figure, char out[figure_text_size]);

}  // namespace whetstone
