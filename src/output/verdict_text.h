// The verdict as the console shows it and as the report's note line holds it.
#pragma once

#include "session_records.h"

#include <ostream>
#include <string>

namespace whetstone {

// "Verdict: estimate", each reason on its own line, then the notes; the
// verdict's word in colour with `colour`.
void write_verdict(std::ostream& out, const RunVerdict& verdict, bool colour = false);

// " Verdict: valid", or " Verdict: estimate: " and the reasons, "; " between.
std::string verdict_report_note(const RunVerdict& verdict);

// "valid" or "estimate".
const char* verdict_word(const RunVerdict& verdict);

}  // namespace whetstone
