// The writers of a finished `whetstone ab` session (ab_result.h): the table
// at a terminal, the JSON document, Markdown and CSV. Each takes the record
// whole and computes nothing.
#pragma once

#include "ab_result.h"

#include <ostream>

namespace whetstone {

// The sides and their pass counts, every round in the order run with each
// side's MWIPS and the ratios, each side against the first (compare's
// verdicts, the method, the drift), what failed and was dropped, and the
// time waited.
void write_ab_table(std::ostream& out, const AbResult& result);
// Everything: the settings, both sides' calibration and runs (every figure),
// the rounds kept and dropped, the pairs and the analysis.
void write_ab_json(std::ostream& out, const AbResult& result);
void write_ab_markdown(std::ostream& out, const AbResult& result);
// A row per run: round, place in the round, side, program, whether it
// counted, MWIPS and the other ten figures, its self-check and verdict.
void write_ab_csv(std::ostream& out, const AbResult& result);
// One self-contained HTML page (compare's frame: no request, no script): the
// verdicts in sentences, the paired tables, the rounds drawn and listed, the
// builds side by side, each run's verdict, how to read it; the JSON document
// embedded at its end.
void write_ab_html(std::ostream& out, const AbResult& result);

}  // namespace whetstone
