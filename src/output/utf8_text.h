// Text in UTF-8: whether it is valid, a valid copy of any bytes, and how many
// columns it takes on a terminal. Labels and context notes are the user's
// words in any script; host names and system files may hold any bytes.
#pragma once

#include <cstddef>
#include <string>

namespace whetstone {

// U+FFFD, what a byte sequence that is not text is read as.
const unsigned replacement_character = 0xFFFD;

// Whether `text` is well-formed UTF-8 (no overlong form, no surrogate, no
// code point above U+10FFFF).
bool is_valid_utf8(const std::string& text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, so that any writer can take it.
std::string valid_utf8(const std::string& text);

// The code point at `at`, advancing `at` past it; a byte that begins no
// well-formed sequence gives U+FFFD and advances one byte.
unsigned next_code_point(const std::string& text, size_t& at);

// Whether a code point would act on a terminal or a reader rather than be
// shown: the C0 and C1 controls, DEL, and the bidirectional controls (U+202E
// turns the rest of a line around); and the noncharacters (U+FFFE, U+FFFF,
// U+FDD0-U+FDEF and the last two of every plane), which XML refuses.
bool is_control_code_point(unsigned code_point);

// Appends one code point to `out`, encoded in UTF-8.
void append_utf8(std::string& out, unsigned code_point);

// The columns `text` takes on a terminal: one per code point, two for the
// wide East Asian ones, none for combining marks.
size_t display_width(const std::string& text);

// The longest start of `text` that takes at most `width` columns, and its
// longest end, cut between code points.
std::string first_columns(const std::string& text, size_t width);
std::string last_columns(const std::string& text, size_t width);

}  // namespace whetstone
