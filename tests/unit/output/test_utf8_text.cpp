// Text in UTF-8: which bytes are valid, what an invalid byte becomes, and how
// many terminal columns a text takes.
#include "output/utf8_text.h"

#include <gtest/gtest.h>

using namespace whetstone;

namespace {

const std::string euro = "\xE2\x82\xAC";         // U+20AC, three bytes, one column
const std::string kanji = "\xE6\xBC\xA2";        // U+6F22, three bytes, two columns
const std::string combining = "e\xCC\x81";       // e and U+0301: one column
const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Text, ValidityAndRepair)
{
    const struct {
        std::string text;
        bool valid;
        std::string repaired;
    } cases[] = {
        {"nightly", true, "nightly"},
        {"", true, ""},
        {euro + euro, true, euro + euro},
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},  // U+1F600
        {"\xFF\xFE", false, replacement + replacement},  // no UTF-8 lead bytes
        {"k=\xFF", false, "k=" + replacement},
        {"\xC0\xAF", false, replacement + replacement},                    // overlong '/'
        {"\xED\xA0\x80", false, replacement + replacement + replacement},  // a surrogate
        {"\xF4\x90\x80\x80", false, replacement + replacement + replacement + replacement},
        {"\xE2\x82", false, replacement + replacement},  // cut short
        {"a\x80z", false, "a" + replacement + "z"},      // a lone continuation
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
        EXPECT_EQ(valid_utf8(c.text), c.repaired) << c.text;
        EXPECT_TRUE(is_valid_utf8(valid_utf8(c.text)));
    }
}

TEST(Utf8Text, ColumnsOnATerminal)
{
    std::string euros;
    for (int k = 0; k < 33; ++k) euros += euro;
    const struct {
        std::string text;
        size_t width;
    } cases[] = {
        {"nightly", 7}, {euros, 33}, {kanji + kanji, 4}, {combining, 1}, {"\xFF", 1}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(Utf8Text, CutsFallBetweenCharacters)
{
    const std::string text = euro + "ab" + kanji + "c";  // columns 1, 1, 1, 2, 1
    EXPECT_EQ(first_columns(text, 1), euro);
    EXPECT_EQ(first_columns(text, 4), euro + "ab");  // the kanji does not fit in one column
    EXPECT_EQ(first_columns(text, 5), euro + "ab" + kanji);
    EXPECT_EQ(last_columns(text, 2), "c");
    EXPECT_EQ(last_columns(text, 3), kanji + "c");
    EXPECT_EQ(last_columns(text, 99), text);
    EXPECT_EQ(first_columns(text, 0), "");
}

}  // namespace
