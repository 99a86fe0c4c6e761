// The option a mistyped one was most likely meant to be, for the message
// that refuses it ("did you mean --threads?").
#pragma once

#include <string>
#include <vector>

namespace whetstone {

// Of `names`, the one closest to `typed` (its value after '=' left out) by
// edits of one character (an insertion, a deletion, a change or two
// neighbours swapped): at most one edit for a name of up to four letters
// after its dashes, two for longer ones. Empty when none is close enough, or
// two are equally so.
std::string closest_option(const std::string& typed, const std::vector<std::string>& names);

}  // namespace whetstone
