/*
 * Trims, wraps, formats and escapes text, each function working on its arguments alone with no
 * shared state. Trimming and wrapping treat only the space character as blank, and lengths are
 * counted in bytes.
 */
#include "text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

void format_to(std::ostream& out, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The measuring call below uses up `arguments`, so the call that writes needs a copy taken
    // before it.
    va_list again;
    va_copy(again, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A negative size is a formatting error and zero is empty output; neither writes anything.
    if (size > 0) {
        // The extra byte holds the null that vsnprintf appends; it is not sent to the stream.
        std::vector<char> text(static_cast<size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        out.write(text.data(), size);
    }
    va_end(again);
}

std::string wrapped(const std::string& text, size_t width, const std::string& indent)
{
    std::string out, rest = text;
    for (bool first = true;; first = false) {
        const std::string start = first ? std::string() : indent;
        // An indent as wide as the line still leaves one column, which also keeps the unsigned
        // subtraction from wrapping around.
        const size_t room = width > start.size() ? width - start.size() : 1;
        size_t cut = std::string::npos;
        if (rest.size() > room) {
            // The search includes index `room`, one past the last column, because a space there
            // lets the text before it fit exactly: "aaa bbb" with a room of 3 is cut at 3.
            cut = rest.rfind(' ', room);
            // No space after the line's first word: the word stays whole.
            const size_t word = rest.find_first_not_of(' ');
            if (cut == std::string::npos || cut < word) cut = rest.find(' ', word);
        }
        // Spaces at the cut are dropped; when nothing but spaces follows, this is the last line.
        const size_t next = cut == std::string::npos ? cut : rest.find_first_not_of(' ', cut);
        if (next == std::string::npos) return out + start + rest + "\n";
        out += start + rest.substr(0, cut) + "\n";
        rest = rest.substr(next);
    }
}

std::string round_trip_text(double value)
{
    char text[40];
    // Seventeen significant digits identify any IEEE double, so a finite value has its exact text
    // by the last turn; 0.1 already stops at six digits, as "0.1".
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string xml_escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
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
            out += "&#39;";  // HTML 4 has no &apos;
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace whetstone
