/*
 * Checks option values given as text and hands each verdict back as a string: empty when the value
 * is accepted, otherwise the message to show. Plain check functions become CLI11 validators
 * through a small adapter, while the whole-number check builds its own validator because it also
 * rewrites the text. Labels and context values pass the same tests in the same order, with UTF-8
 * validity settled before code points are decoded. Percentages are checked as text first and
 * converted to a double only in the option's callback.
 */
#include "validators.h"
#include "output/utf8_text.h"

#include <cctype>

#include <CLI/CLI.hpp>

#include <cstdlib>

namespace whetstone {

CLI::Validator validator(std::string (*check)(const std::string&), const char* name)
{
    return CLI::Validator([check](std::string& text) { return check(text); }, "", name);
}

bool is_digits(const std::string& text)
{
    bool digits = !text.empty();
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    return digits;
}

// "010" gives "10"; for "000" the search finds nothing, so the minimum picks the last index and
// "0" remains. The digit test also rules out empty text, for which size() - 1 would wrap around.
std::string without_leading_zeros(const std::string& text)
{
    if (!is_digits(text)) return text;
    return text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
}

CLI::Validator whole_number(long low, long high, const std::string& what, const char* name)
{
    return CLI::Validator(
        [low, high, what](std::string& text) {
            const bool digits = is_digits(text);
            // Length is judged after stripping, so "0000000012" counts as two digits and is not
            // refused for its ten characters.
            const std::string number = without_leading_zeros(text);
            // Nine digits fit any long; more are out of every range here.
            if (!digits || number.size() > 9 || std::atol(number.c_str()) < low ||
                std::atol(number.c_str()) > high) {
                // `text` is still as the user typed it here, so the message quotes the original
                // spelling.
                return text + " is not " + what;
            }
            text = number;
            return std::string();
        },
        "", name);
}

// Accepts ".5" and "5."; refuses "." for having no digit and "1.2.3" for its second point.
bool is_plain_decimal(const std::string& text)
{
    int digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits += 1;
        else if (c == '.')
            points += 1;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

std::string check_file_name(const std::string& text)
{
    if (text.empty()) return "the file name is empty";
    return std::string();
}

namespace {

bool printable_text(const std::string& text)
{
    for (const char character : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and compare below 0x20;
        // the cast lets them through to the later UTF-8 tests.
        const auto c = static_cast<unsigned char>(character);
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// The controls beyond ASCII (C1, U+202E and the other bidirectional ones,
// noncharacters) in text already known to be UTF-8.
bool holds_wide_controls(const std::string& text)
{
    // The loop has no step of its own: it relies on next_code_point to move `at` forward.
    for (size_t at = 0; at < text.size();)
        if (is_control_code_point(next_code_point(text, at))) return true;
    return false;
}

}  // namespace

std::string check_label(const std::string& text)
{
    if (text.empty()) return "an empty label says nothing";
    if (!printable_text(text)) return "a label is one line of text, without control characters";
    if (!is_valid_utf8(text)) return "a label is text in UTF-8; these bytes are not";
    if (holds_wide_controls(text)) return "a label is one line of text, without control characters";
    // size() counts bytes, so a label of two-byte characters reaches the limit at 50 of them.
    if (text.size() > longest_label)
        return "a label is at most " + std::to_string(longest_label) + " bytes";
    return std::string();
}

std::string check_context(const std::string& text)
{
    const size_t equals = text.find('=');
    // Only the first '=' separates: "a=b=c" has the value "b=c". "=x" is refused for its empty
    // key, while "a=" passes with an empty value.
    if (equals == std::string::npos || equals == 0) return text + " is not KEY=VALUE";
    const std::string key = text.substr(0, equals);
    if (key.size() > longest_context_key)
        return "a context key is at most " + std::to_string(longest_context_key) + " bytes";
    for (char c : key) {
        // std::isalnum is undefined for negative arguments other than EOF, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-')
            return "the key " + key + " holds more than letters, digits, _ . and -";
    }
    const std::string value = text.substr(equals + 1);
    if (!printable_text(value))
        return "a context value is one line of text, without control characters";
    if (!is_valid_utf8(value)) return "a context value is text in UTF-8; these bytes are not";
    if (holds_wide_controls(value))
        return "a context value is one line of text, without control characters";
    if (value.size() > longest_label)
        return "a context value is at most " + std::to_string(longest_label) + " bytes";
    return std::string();
}

std::pair<std::string, std::string> context_pair(const std::string& text)
{
    // Needs text that passed check_context: without an '=', npos + 1 wraps to 0 and both halves
    // would be the whole text.
    const size_t equals = text.find('=');
    return {text.substr(0, equals), text.substr(equals + 1)};
}

std::string check_percentage(const std::string& text)
{
    // -1 marks text that is not a plain decimal, so the range test below refuses it too, and
    // strtod never sees "nan" or "1e1".
    const double value = is_plain_decimal(text) ? std::strtod(text.c_str(), nullptr) : -1;
    if (value < 0 || value >= 100)
        return text + " is not a percentage from 0 up to, not including, 100";
    return "";
}

namespace {

// One body serves double and std::optional<double>, since assigning a double works for both. The
// callback keeps a reference, so `target` must outlive the parsing of `command`.
template <typename Target>
void percentage_into(CLI::App& command, const char* name, Target& target, const char* description)
{
    command
        .add_option_function<std::string>(
            name,
            [&target](const std::string& text) { target = std::strtod(text.c_str(), nullptr); },
            description)
        ->type_name("PCT")
        ->check(validator(check_percentage, "PCT"));
}

}  // namespace

void percentage_option(CLI::App& command, const char* name, double& target, const char* description)
{
    percentage_into(command, name, target, description);
}

void percentage_option(CLI::App& command, const char* name, std::optional<double>& target,
                       const char* description)
{
    percentage_into(command, name, target, description);
}

}  // namespace whetstone
