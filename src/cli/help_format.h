// How the program's help looks: every line within 80 columns, options named
// as `-q, --quiet FILE`, each description wrapped beside its name, and the
// usage line of a subcommand with the program's name before it.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace whetstone {

// The widest line of any help text.
const std::size_t help_width = 80;

// Wraps `text` (its line breaks taken as spaces) into lines of at most
// `width` columns, each but the first indented by `indent` spaces.
std::string wrap_words(const std::string& text, std::size_t width, std::size_t indent);

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();
    std::string make_option(const CLI::Option* option, bool is_positional) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_subcommand(const CLI::App* command) const override;
    std::string make_positionals(const CLI::App* app) const override;
};

// Gives `app` and its subcommands the program's help format.
void use_help_format(CLI::App& app);

}  // namespace whetstone
