/*
 * Gathers the closing lines in a string first and prints them in one go, so that a run which wrote
 * nothing prints nothing, not even the blank line that sets them off.
 */
#include "outputs_text.h"

namespace whetstone {

// External linkage comes from the header's extern declaration; a const array would otherwise be
// local to this file.
const char standard_output_text[] = "standard output";

void write_outputs(std::ostream& out, const OutputsWritten& outputs)
{
    std::string text = "\n";
    if (outputs.no_results) {
        text += "No report written (--no-results)\n";
    } else if (outputs.reports > 0) {
        text += outputs.reports == 1 ? "Report" : std::to_string(outputs.reports) + " reports";
        // A file gets each report appended; standard output, the stream, is written.
        text += outputs.results_name == standard_output_text ? " written to " : " appended to ";
        text += outputs.results_name + "\n";
    }
    if (!outputs.json_name.empty()) text += "JSON document written to " + outputs.json_name + "\n";
    for (const std::string& line : outputs.exports) text += line + "\n";
    // Still the bare line break it began with: no line was added.
    if (text != "\n") out << text;
}

}  // namespace whetstone
