// The checks of option values shared by the subcommands, in CLI11's form.
#pragma once

#include <string>

namespace CLI {
class Validator;
}

// CLI11's form of a check that returns "" or what is wrong with the text; its
// description stays out of the help.
CLI::Validator validator(std::string (*check)(const std::string&), const char* name);

// A file name: not empty.
std::string check_file_name(const std::string& text);
