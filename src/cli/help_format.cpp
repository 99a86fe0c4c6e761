/*
 * Lays out the help texts by replacing parts of CLI11's formatter. The pieces for options,
 * positionals and subcommands meet in entry(), which puts a name on the left and the description,
 * wrapped by wrap_words, in a column of its own. use_help_format hands one shared formatter to the
 * app and to the subcommands it has at that moment, so it must be called after they are added.
 */
#include "help_format.h"

#include <memory>

namespace whetstone {

namespace {

// Where the descriptions start.
const std::size_t description_column = 30;

// One entry of a list: the name at two spaces, the description wrapped from
// the description column, on a line of its own when the name is too wide.
std::string entry(const std::string& name, const std::string& description)
{
    std::string text = "  " + name;
    if (description.empty()) return text + "\n";
    // At least two spaces separate name and description: a name of 26 characters makes 28 with its
    // indent and just fits before column 30, one of 27 sends the description to the next line.
    if (text.size() + 2 > description_column)
        text += "\n" + std::string(description_column, ' ');
    else
        text += std::string(description_column - text.size(), ' ');
    return text + wrap_words(description, help_width - description_column, description_column) +
           "\n";
}

}  // namespace

// Collects letters into a word, words into a line and full lines into the result. Runs of spaces
// count as one, the last line gets no line break, and a word longer than `width` is kept whole on
// a line that is then too long.
std::string wrap_words(const std::string& text, std::size_t width, std::size_t indent)
{
    std::string wrapped;
    std::string line;
    std::string word;
    auto end_word = [&] {
        if (word.empty()) return;
        // The 1 is the space before the word. At width 10, "alpha beta" makes 5 + 1 + 4 = 10 and
        // stays together; a following "gamma" would make 16 and starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            wrapped += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (const char c : text) {
        if (c == ' ' || c == '\n')
            end_word();
        else
            word += c;
    }
    // The last word has no space after it to end it, so it would be lost without this call.
    end_word();
    return wrapped + line;
}

HelpFormatter::HelpFormatter()
{
    column_width(description_column);
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool is_positional) const
{
    std::string name;
    if (is_positional) {
        name = option->get_name(true, false);
        if (option->get_expected_max() > 1) name += "...";
    } else {
        for (const std::string& short_name : option->get_snames()) name += "-" + short_name + ", ";
        // Takes the first long name, so each option shown in the help needs one.
        name += "--" + option->get_lnames().front();
        // A flag takes no value and has type size 0, so no type name follows it.
        if (option->get_type_size() != 0) name += " " + option->get_type_name();
    }
    return entry(name, option->get_description());
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const
{
    // A subcommand knows only its own name; with its parent's in front the line reads "Usage:
    // whetstone compare [OPTIONS] FILE...".
    if (app->get_parent() != nullptr) name = app->get_parent()->get_name() + " " + app->get_name();
    std::string usage = "Usage: " + name + " [OPTIONS]";
    for (const CLI::Option* option :
         app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
        usage +=
            " " + option->get_name(true, false) + (option->get_expected_max() > 1 ? "..." : "");
    // The empty filter asks for all subcommands; without an argument CLI11 would return only those
    // already parsed.
    if (!app->get_subcommands({}).empty()) usage += " [COMMAND]";
    return usage + "\n";
}

std::string HelpFormatter::make_description(const CLI::App* app) const
{
    const std::string description = app->get_description();
    return description.empty() ? std::string() : wrap_words(description, help_width, 0) + "\n\n";
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const
{
    return entry(command->get_name(), command->get_description() + " (see " +
                                          command->get_parent()->get_name() + " " +
                                          command->get_name() + " --help)");
}

std::string HelpFormatter::make_positionals(const CLI::App* app) const
{
    const auto positionals =
        app->get_options([](const CLI::Option* o) { return o->get_positional(); });
    if (positionals.empty()) return std::string();
    std::string text = "\nArguments:\n";
    for (const CLI::Option* option : positionals) text += make_option(option, true);
    return text;
}

void use_help_format(CLI::App& app)
{
    const auto formatter = std::make_shared<HelpFormatter>();
    app.formatter(formatter);
    for (CLI::App* command : app.get_subcommands({})) {
        command->formatter(formatter);
        command->group("Commands");
    }
}

}  // namespace whetstone
