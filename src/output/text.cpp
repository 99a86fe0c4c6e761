#include "text.h"

namespace whetstone {

std::string trimmed_left(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string trimmed_right(std::string_view text)
{
    const size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string trimmed(std::string_view text)
{
    return trimmed_right(trimmed_left(text));
}

}  // namespace whetstone
