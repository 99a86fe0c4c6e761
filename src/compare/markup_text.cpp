/*
 * Makes untrusted text fit for markup in two ways. Plain text is decoded one code point at a time,
 * unshowable ones are swapped for visible symbols, the result is cut to a byte limit, and only
 * then are entities put in. JSON takes a separate path that changes three characters and has no
 * limit.
 */
#include "markup_text.h"
#include "output/utf8_text.h"

namespace whetstone {

namespace {

// U+2400 to U+241F show C0's controls, U+2421 DEL.
unsigned shown_code_point(unsigned code_point, bool valid)
{
    if (!valid) return replacement_character;
    // Tab and line breaks are replaced too: a line feed, 0x0A, becomes U+240A, so the result stays
    // on one line.
    if (code_point < 0x20) return 0x2400 + code_point;
    if (code_point == 0x7F) return 0x2421;
    // C1 controls and the two non-characters XML 1.0 does not allow; and
    // the bidirectional controls, which would turn the text around them
    // ("gnp.exe" shown as "exe.png").
    if ((code_point >= 0x80 && code_point < 0xA0) || code_point == 0xFFFE || code_point == 0xFFFF ||
        (code_point >= 0x202A && code_point <= 0x202E) ||
        (code_point >= 0x2066 && code_point <= 0x2069))
        return replacement_character;
    return code_point;
}

}  // namespace

std::string visible_text(const std::string& text, size_t limit)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        const unsigned code_point = next_code_point(text, at);
        const bool valid =
            code_point != replacement_character || text.compare(from, 3, "\xEF\xBF\xBD") == 0;
        std::string piece;
        append_utf8(piece, shown_code_point(code_point, valid));
        // Counts the bytes written, not those read: with limit 4, "ab" and a line feed would need
        // 2 + 3 bytes, so "ab" is returned.
        if (out.size() + piece.size() > limit) break;
        out += piece;
    }
    return out;
}

std::string markup_text(const std::string& text, size_t limit)
{
    std::string out;
    // Cutting before escaping keeps entities whole, but the result may exceed `limit`: 400 '&'
    // become 2000 bytes.
    for (char c : visible_text(text, limit)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// In valid JSON these characters occur only inside strings, where the escapes parse back to the
// same text.
std::string script_safe_json(const std::string& json_text)
{
    std::string out;
    out.reserve(json_text.size());
    for (char c : json_text) {
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else
            out += c;
    }
    return out;
}

}  // namespace whetstone
