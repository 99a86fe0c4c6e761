/*
 * Turns a suite of judged cases into one XML document on a stream. The cases are passed over
 * twice, first to count the outcomes, because the totals stand in the opening tags ahead of the
 * cases, then to write one testcase for each. Text from the suite goes through a single escaping
 * helper on its way out, so a new attribute or element must use it too.
 */
#include "junit_xml.h"
#include "text.h"
#include "utf8_text.h"

namespace whetstone {

namespace {

// Text as an attribute's value or an element's content: valid UTF-8, the
// special characters as entities, tab and line breaks as character
// references (an attribute would read them as spaces), and every other
// control character, which XML 1.0 cannot hold at all, as U+FFFD.
std::string xml_text(const std::string& text)
{
    std::string out;
    // The order matters: were the markup characters escaped after this loop, the ampersand of its
    // own references would be escaped again. A tab becomes &#9; and a line feed &#10;. The
    // unsigned comparison below keeps UTF-8 bytes from 0x80 up, negative where char is signed,
    // from being taken for control characters.
    for (const char c : xml_escaped(valid_utf8(text))) {
        if (c == '\t' || c == '\n' || c == '\r')
            out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        else if (static_cast<unsigned char>(c) < 0x20)
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

// Null for a passed case, which the caller takes as the sign that no result element is due.
const char* element_of(JunitCase::Outcome outcome)
{
    switch (outcome) {
    case JunitCase::Outcome::failure:
        return "failure";
    case JunitCase::Outcome::error:
        return "error";
    case JunitCase::Outcome::skipped:
        return "skipped";
    case JunitCase::Outcome::passed:
        break;
    }
    return nullptr;
}

}  // namespace

void write_junit(std::ostream& out, const JunitSuite& suite)
{
    // Indexed by the outcome's enumerator value, so the order passed, failure, error, skipped must
    // match the indices 1 to 3 read below.
    size_t counts[4] = {0, 0, 0, 0};
    for (const JunitCase& c : suite.cases) ++counts[static_cast<int>(c.outcome)];
    const std::string totals = " tests=\"" + std::to_string(suite.cases.size()) + "\" failures=\"" +
                               std::to_string(counts[1]) + "\" errors=\"" +
                               std::to_string(counts[2]) + "\" skipped=\"" +
                               std::to_string(counts[3]) + "\"";
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"" << xml_text(suite.name) << "\"" << totals << " time=\"0\">\n"
        << "  <testsuite name=\"" << xml_text(suite.name) << "\"" << totals
        << " time=\"0\" timestamp=\"" << xml_text(suite.timestamp) << "\" hostname=\""
        << xml_text(suite.hostname) << "\">\n";
    for (const JunitCase& c : suite.cases) {
        out << "    <testcase name=\"" << xml_text(c.name) << "\" classname=\""
            << xml_text(c.classname) << "\" time=\"0\">\n";
        if (const char* element = element_of(c.outcome)) {
            out << "      <" << element << " message=\"" << xml_text(c.message) << "\"";
            // A skipped case carries its reason in the attribute alone; a failure or an error
            // repeats it as content and adds its type.
            if (c.outcome != JunitCase::Outcome::skipped)
                out << " type=\"" << xml_text(c.type) << "\">" << xml_text(c.message) << "</"
                    << element << ">\n";
            else
                out << "/>\n";
        } else {
            out << "      <system-out>" << xml_text(c.message) << "</system-out>\n";
        }
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace whetstone
