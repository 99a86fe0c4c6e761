// The checks of option values shared by the subcommands, in CLI11's form, and
// the one way the program reads numbers: decimal digits only.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace whetstone {

// CLI11's form of a check that returns "" or what is wrong with the text; its
// description stays out of the help.
CLI::Validator validator(std::string (*check)(const std::string&), const char* name);

// A whole number from `low` to `high` written in decimal digits alone;
// leading zeros are allowed and change nothing (010 is ten, never octal, and
// no hex). The text is left without its leading zeros, so CLI11's own
// conversion, which would read a leading 0 as octal, reads it as decimal.
// Otherwise the message "TEXT is not `what`".
CLI::Validator whole_number(long low, long high, const std::string& what, const char* name);

// Whether `text` is decimal digits alone (and not empty); such a text
// without its leading zeros (one kept for zero), any other as it is. Every
// whole number the options take is read through these.
bool is_digits(const std::string& text);
std::string without_leading_zeros(const std::string& text);

// A plain decimal number: digits with at most one decimal point, nothing
// else (no sign, exponent, hex, inf or nan).
bool is_plain_decimal(const std::string& text);

// A percentage from 0 up to, not including, 100, as a plain decimal.
std::string check_percentage(const std::string& text);
// An option --NAME PCT of `command` so checked, read into `target`.
void percentage_option(CLI::App& command, const char* name, double& target,
                       const char* description);
// The same into an optional, left empty without the option.
void percentage_option(CLI::App& command, const char* name, std::optional<double>& target,
                       const char* description);

// A file name: not empty.
std::string check_file_name(const std::string& text);

// The user's own words, kept in the report and the JSON: --label TEXT and
// the KEY and VALUE of --context. One line of printable text, no control
// characters (a line break would end the report's note line), at most
// `longest` bytes; a key is letters, digits, '_', '.' and '-' alone.
const size_t longest_label = 100;
const size_t longest_context_key = 40;
std::string check_label(const std::string& text);
std::string check_context(const std::string& text);
// Splits a checked KEY=VALUE at its first '='.
std::pair<std::string, std::string> context_pair(const std::string& text);

}  // namespace whetstone
