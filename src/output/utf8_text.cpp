/*
 * Decodes, checks, repairs and measures UTF-8 text. One strict decoder, sequence_at, lies under
 * every reader: is_valid_utf8 asks it directly, and the others go through next_code_point, which
 * turns a failure into U+FFFD and still moves on. Positions are byte offsets that step from one
 * code point to the next, so the cutting functions never split a well-formed sequence.
 */
#include "utf8_text.h"

#include <vector>

namespace whetstone {

namespace {

// The length of the well-formed sequence at `at`, 0 when there is none, and
// its code point.
size_t sequence_at(const std::string& text, size_t at, unsigned& code_point)
{
    // `at` must be below the text's size, which the loops calling this check first.
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length;
    unsigned lowest;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80, code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800, code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000, code_point = lead & 0x07;
    } else {
        // Continuation bytes cannot begin a sequence, C0 and C1 could begin only overlong forms,
        // and F5 upwards would lie beyond U+10FFFF.
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (text.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC, the euro sign.
        code_point = code_point << 6 | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 is an overlong 0, ED A0 80 the
    // surrogate 0xD800, and F4 90 80 80 comes to 0x110000.
    if (code_point < lowest || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point < 0xE000))
        return 0;
    return length;
}

}  // namespace

void append_utf8(std::string& out, unsigned code_point)
{
    // The value is not checked here, so callers must pass a real code point, neither a surrogate
    // nor above 0x10FFFF. As an example of two bytes, 0xE9 becomes C3 A9.
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | code_point >> 6);
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | code_point >> 12);
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code_point >> 18);
        out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

namespace {

// Columns of one code point: the common combining marks and zero-width
// characters take none, the wide East Asian blocks and emoji two.
size_t columns_of(unsigned c)
{
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) ||
        (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF)
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
        (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

}  // namespace

unsigned next_code_point(const std::string& text, size_t& at)
{
    unsigned code_point = replacement_character;
    const size_t length = sequence_at(text, at, code_point);
    // Moving at least one byte on is what lets the callers' loops end. The rest of a broken
    // sequence is then read by itself: E2 82 followed by "A" gives U+FFFD twice and then the "A".
    at += length ? length : 1;
    // sequence_at may have stored a partial value before it failed, so the length decides which
    // value is returned.
    return length ? code_point : replacement_character;
}

bool is_control_code_point(unsigned c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069))
        return true;
    // The mask clears the lowest bit and the plane number, so one comparison catches the last two
    // code points of every plane: 0x1FFFF gives 0xFFFE.
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

bool is_valid_utf8(const std::string& text)
{
    unsigned code_point;
    for (size_t at = 0; at < text.size();) {
        const size_t length = sequence_at(text, at, code_point);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string valid_utf8(const std::string& text)
{
    if (is_valid_utf8(text)) return text;
    std::string out;
    // next_code_point moves `at` forward, so the loop header has no step of its own.
    for (size_t at = 0; at < text.size();) append_utf8(out, next_code_point(text, at));
    return out;
}

size_t display_width(const std::string& text)
{
    size_t width = 0;
    for (size_t at = 0; at < text.size();) width += columns_of(next_code_point(text, at));
    return width;
}

std::string first_columns(const std::string& text, size_t width)
{
    size_t used = 0, at = 0;
    while (at < text.size()) {
        size_t next = at;
        const size_t columns = columns_of(next_code_point(text, next));
        // A two-column character with one column left is not taken, so the result can be narrower
        // than `width`. Zero-width marks after the last character that fits are still taken, as
        // they add nothing.
        if (used + columns > width) break;
        used += columns;
        at = next;
    }
    return text.substr(0, at);
}

std::string last_columns(const std::string& text, size_t width)
{
    // Code points are decoded forwards, so their starting offsets are collected first and then
    // walked from the end.
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); next_code_point(text, at)) starts.push_back(at);
    size_t used = 0, from = text.size();
    // The index is tested before it is decremented, so the unsigned counter handles element 0 and
    // stops, and an empty text skips the loop.
    for (size_t k = starts.size(); k-- > 0;) {
        size_t end = starts[k];
        const size_t columns = columns_of(next_code_point(text, end));
        if (used + columns > width) break;
        used += columns;
        from = starts[k];
    }
    return text.substr(from);
}

}  // namespace whetstone
