// The option a mistyped one was meant to be, as a table.
#include "cli/option_suggestion.h"

#include <gtest/gtest.h>

using namespace whetstone;

TEST(OptionSuggestion, TheClosestNameWithinItsEdits)
{
    const std::vector<std::string> names = {"--threads",     "--seconds", "--repeat",  "--json",
                                            "--json-format", "--figure",  "--figures", "--csv"};
    const struct {
        const char* typed;
        const char* meant;
    } cases[] = {
        {"--threds", "--threads"},     // a letter left out
        {"--threadss", "--threads"},   // one too many
        {"--thraeds", "--threads"},    // two neighbours swapped
        {"--sceonds=3", "--seconds"},  // the value after '=' left out
        {"--repaet", "--repeat"},
        {"--jsn", "--json"},  // short names: one edit
        {"--jsno-format", "--json-format"},
        {"--cvs", "--csv"},  // a swap is one edit
        {"--cs", "--csv"},
        {"--xyz", ""},     // too far from every name
        {"--jn", ""},      // two edits of a short name
        {"--trhedz", ""},  // three edits
        {"--figur", "--figure"},
        {"--figurs", ""},  // as close to --figure as to --figures
        {"--", ""},
        {"-", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(closest_option(c.typed, names), c.meant) << c.typed;
}
