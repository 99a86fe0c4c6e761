// The closing console lines of a run with options: where its reports and its
// JSON document went.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

struct OutputsWritten {
    int reports = 0;                   // reports saved; 0 with no_results
    bool no_results = false;           // --no-results: no report anywhere
    std::string results_name;          // the name given, or standard_output_text
    std::string json_name;             // empty: no JSON document written
    std::vector<std::string> exports;  // a line for each other file written
};

// The name said for an output that is the program's standard output.
extern const char standard_output_text[];

// "\nReport appended to Whets.txt\n", "\n3 reports appended to r.txt\n",
// "... written to standard output", "No report written (--no-results)",
// then "JSON document written to run.json" when there is one, then the
// lines of the other files.
void write_outputs(std::ostream& out, const OutputsWritten& outputs);

}  // namespace whetstone
