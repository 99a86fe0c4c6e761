// Small text helpers shared by the writers and the readers of stored results.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace whetstone {

// The width the console's lines keep within: an 80-column terminal's, the
// last column left free (a terminal may wrap there).
const size_t console_width = 79;

// The text without its leading spaces, its trailing spaces, or both.
std::string trimmed_left(std::string_view text);
std::string trimmed_right(std::string_view text);
std::string trimmed(std::string_view text);

// `text` broken at spaces into lines of at most `width` columns, each after
// the first starting with `indent`; a word longer than a line stays whole.
// Each line ends with a line break.
std::string wrapped(const std::string& text, size_t width, const std::string& indent);

// A finite number as the shortest text that reads back as the same double
// ("0.1", "3187608181.737406").
std::string round_trip_text(double value);

// The text with XML's five special characters as entities (the quote as
// &#39;, which HTML reads too), for attribute values and element content
// alike; everything else left as it is.
std::string xml_escaped(std::string_view text);

// printf's formatting, written to `out`: the console tables keep their
// printf layouts while writing to the stream they are given.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void format_to(std::ostream& out, const char* format, ...);

}  // namespace whetstone
