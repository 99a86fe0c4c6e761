#include "validators.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

CLI::Validator validator(std::string (*check)(const std::string&), const char* name)
{
    return CLI::Validator([check](std::string& text) { return check(text); }, "", name);
}

CLI::Validator whole_number(long low, long high, const std::string& what, const char* name)
{
    return CLI::Validator(
        [low, high, what](std::string& text) {
            bool digits = !text.empty();
            for (char c : text) digits = digits && c >= '0' && c <= '9';
            std::string number = text;
            number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
            // Nine digits fit any long; more are out of every range here.
            if (!digits || number.size() > 9 || std::atol(number.c_str()) < low ||
                std::atol(number.c_str()) > high) {
                return text + " is not " + what;
            }
            text = number;
            return std::string();
        },
        "", name);
}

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
