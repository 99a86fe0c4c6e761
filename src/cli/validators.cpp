#include "validators.h"

#include <CLI/CLI.hpp>

CLI::Validator validator(std::string (*check)(const std::string&), const char* name)
{
    return CLI::Validator([check](std::string& text) { return check(text); }, "", name);
}

std::string check_file_name(const std::string& text)
{
    if (text.empty()) return "the file name is empty";
    return std::string();
}
