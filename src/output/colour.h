// Colour for the words a reader looks for first (valid, estimate, faster,
// slower) at a terminal: --color auto|always|never, and the NO_COLOR
// convention (no-color.org) that auto honours.
#pragma once

#include <string>

namespace whetstone {

enum class ColorChoice { automatic, always, never };

// Whether TERM says the terminal takes no escape sequence at all ("dumb": an
// editor's shell, a CI log viewer).
bool dumb_terminal();

// Whether a stream gets colour: always or never as told; automatic: at a
// terminal that is not dumb, with NO_COLOR unset or empty.
bool colour_wanted(ColorChoice choice, bool stream_is_terminal);

// `word` in its colour (valid and faster green, estimate yellow, slower red)
// when `on`; any other word, or with `on` false, as it is.
std::string painted(const std::string& word, bool on);

}  // namespace whetstone
