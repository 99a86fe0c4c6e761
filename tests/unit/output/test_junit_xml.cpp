// JUnit XML: the counts, each outcome's element, and text XML 1.0 can hold.
#include "output/junit_xml.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace whetstone;

// Builds one suite with a case for each outcome, writes it to a string with write_junit and looks
// for fragments of the result. A case's last string becomes system-out for a pass and the message
// for the other outcomes, while the fourth becomes the type of a failure or error. Nothing here
// parses the XML, so attribute order and spacing count too.
TEST(JunitXml, CountsElementsAndEscapedText)
{
    JunitSuite suite;
    suite.name = "gate";
    suite.timestamp = "2026-12-14T07:00:00+00:00";
    suite.hostname = "alpha";
    using O = JunitCase::Outcome;
    suite.cases = {{"a", "c", O::passed, "", "fine"},
                   {"b <&>", "c", O::failure, "slower", "a\tb\nc\x02 \"q\" 'a'"},
                   {"bad \xC3(", "c", O::error, "not judged", "why"},
                   {"d", "c", O::skipped, "", "later"}};
    std::ostringstream out;
    write_junit(out, suite);
    const std::string text = out.str();
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"gate\" "
                         "tests=\"4\" failures=\"1\" errors=\"1\" skipped=\"1\"",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("<system-out>fine</system-out>"), std::string::npos);
    EXPECT_NE(text.find("<testcase name=\"b &lt;&amp;&gt;\""), std::string::npos);
    // Tab and line breaks as references, another control character as U+FFFD.
    EXPECT_NE(text.find("<failure message=\"a&#9;b&#10;c\xEF\xBF\xBD &quot;q&quot; &#39;a&#39;\" "
                        "type=\"slower\">"),
              std::string::npos)
        << text;
    // The lone lead byte is replaced, but the parenthesis after it survives.
    EXPECT_NE(text.find("<testcase name=\"bad \xEF\xBF\xBD(\""), std::string::npos) << text;
    EXPECT_NE(text.find("<error message=\"why\" type=\"not judged\">why</error>"),
              std::string::npos);
    EXPECT_NE(text.find("<skipped message=\"later\"/>"), std::string::npos);
    // The two closing lines are 15 and 14 characters, line breaks included.
    EXPECT_EQ(text.substr(text.size() - 29), "  </testsuite>\n</testsuites>\n");
}
