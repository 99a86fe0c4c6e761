/*
 * Turns a run's verdict into text, as console lines and as a report note, both taking their word
 * from verdict_word so that they agree.
 */
#include "verdict_text.h"
#include "driver/report_layout.h"

namespace whetstone {

const char* verdict_word(const RunVerdict& verdict)
{
    return verdict.valid ? verdict_valid_word : verdict_estimate_word;
}

void write_verdict(std::ostream& out, const RunVerdict& verdict)
{
    out << "\nVerdict: " << verdict_word(verdict) << "\n";
    for (const std::string& reason : verdict.reasons) out << "  because: " << reason << "\n";
    for (const std::string& note : verdict.notes) out << "  note: " << note << "\n";
}

std::string verdict_report_note(const RunVerdict& verdict)
{
    std::string note = std::string(report_note_verdict) + verdict_word(verdict);
    // Reasons "a" and "b" append ": a; b"; with none, the note ends at the word.
    for (size_t k = 0; k < verdict.reasons.size(); ++k)
        note += (k == 0 ? ": " : "; ") + verdict.reasons[k];
    return note;
}

}  // namespace whetstone
