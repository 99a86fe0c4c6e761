// Small text helpers shared by the writers and the readers of stored results.
#pragma once

#include <string>
#include <string_view>

namespace whetstone {

// The text without its leading spaces, its trailing spaces, or both.
std::string trimmed_left(std::string_view text);
std::string trimmed_right(std::string_view text);
std::string trimmed(std::string_view text);

}  // namespace whetstone
