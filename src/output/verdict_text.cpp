#include "verdict_text.h"
#include "colour.h"
#include "text.h"
#include "driver/report_layout.h"

namespace whetstone {

const char* verdict_word(const RunVerdict& verdict)
{
    return verdict.valid ? verdict_valid_word : verdict_estimate_word;
}

void write_verdict(std::ostream& out, const RunVerdict& verdict, bool colour)
{
    out << "\nVerdict: " << painted(verdict_word(verdict), colour) << "\n";
    // Within 80 columns, a long reason's rest under its start.
    for (const std::string& reason : verdict.reasons)
        out << wrapped("  because: " + reason, console_width, std::string(11, ' '));
    for (const std::string& note : verdict.notes)
        out << wrapped("  note: " + note, console_width, std::string(8, ' '));
}

std::string verdict_report_note(const RunVerdict& verdict)
{
    std::string note = std::string(report_note_verdict) + verdict_word(verdict);
    for (size_t k = 0; k < verdict.reasons.size(); ++k)
        note += (k == 0 ? ": " : "; ") + verdict.reasons[k];
    return note;
}

}  // namespace whetstone
