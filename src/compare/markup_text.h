// Text from a file as it may stand in XML, HTML or SVG: never markup. Any
// bytes give well-formed output: valid UTF-8 stays as it is, a control
// character is shown by its visible symbol (ESC as U+241B), a byte of no
// valid UTF-8 sequence, a code point XML forbids and a bidirectional control
// as U+FFFD, and XML's special characters as entities.
#pragma once

#include <cstddef>
#include <string>

namespace whetstone {

// `text` with its control characters made visible, at most `limit` bytes,
// never cut inside a character.
std::string visible_text(const std::string& text, size_t limit);

// visible_text with '&', '<', '>', '"' and '\'' as entities: fit for an
// element's content and for an attribute's value alike.
std::string markup_text(const std::string& text, size_t limit = 400);

// A JSON text as the content of a <script> element: every '<', '>' and '&'
// written as its \u escape, so that nothing in it can end or open an element.
std::string script_safe_json(const std::string& json_text);

}  // namespace whetstone
