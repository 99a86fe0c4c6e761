#include "colour.h"

#include <cstdlib>
#include <cstring>

namespace whetstone {

bool dumb_terminal()
{
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "dumb") == 0;
}

bool colour_wanted(ColorChoice choice, bool stream_is_terminal)
{
    if (choice != ColorChoice::automatic) return choice == ColorChoice::always;
    const char* no_color = std::getenv("NO_COLOR");
    return stream_is_terminal && !dumb_terminal() && !(no_color && *no_color);
}

std::string painted(const std::string& word, bool on)
{
    // SGR codes every terminal since the VT100's successors knows: bold green,
    // yellow and red, then back to normal.
    const char* code = word == "valid" || word == "faster" ? "1;32"
                       : word == "estimate"                ? "1;33"
                       : word == "slower"                  ? "1;31"
                                                           : nullptr;
    if (!on || !code) return word;
    return std::string("\033[") + code + "m" + word + "\033[0m";
}

}  // namespace whetstone
