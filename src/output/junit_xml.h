// A gate's results as JUnit XML (--junit FILE), the report format CI
// servers read: one test suite of test cases, each passed, failed, in error
// or skipped, with the reason as its message. Data in, text out: the caller
// says what each case is.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

struct JunitCase {
    enum class Outcome { passed, failure, error, skipped };
    std::string name;       // what was judged: a group, a series
    std::string classname;  // the gate: "whetstone.compare"
    Outcome outcome = Outcome::passed;
    std::string type;     // of a failure or an error: "slower", "not judged"
    std::string message;  // the one-line reason, also for a pass
};

struct JunitSuite {
    std::string name;       // "whetstone compare --fail-if-slower 5 (MWIPS)"
    std::string timestamp;  // ISO 8601, as the JSON documents write it
    std::string hostname;
    std::vector<JunitCase> cases;
};

// The document: <testsuites> holding the one <testsuite>, with the counts on
// both; every text made valid UTF-8 with XML's special characters and the
// control characters XML 1.0 cannot hold escaped or replaced.
void write_junit(std::ostream& out, const JunitSuite& suite);

}  // namespace whetstone
