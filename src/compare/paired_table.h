// The paired comparison of one side against a baseline, as cells built once
// and rendered as console text, Markdown or CSV; and the lines that show the
// drift over the rounds. Used by `whetstone ab` and `compare --paired`.
#pragma once

#include "markup_table.h"
#include "paired.h"

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

// A row per figure shown (`figures`, MWIPS first when it is the primary):
// the figure, each side's median, the ratio of the rounds (other over
// baseline), its 95 % interval, p, the family's adjusted p ("primary" for
// the figure judged alone, "^" where the family was not tested) and the
// verdict.
MarkupTable paired_figures_table(const PairedComparison& comparison, const std::string& baseline,
                                 const std::string& other, const std::vector<int>& figures);

// The cells in columns, padded to each column's width; numbers on the right.
void write_columns(std::ostream& out, const MarkupTable& table, const std::string& indent = "");

// How it was judged, and the drift: each side's trend and the ratio's, a
// line each, and a warning line when the ratio trends.
std::vector<std::string> paired_notes(const PairedComparison& comparison,
                                      const std::string& baseline, const std::string& other);

// The whole comparison at a terminal: a heading, the table and the notes.
void write_paired_comparison(std::ostream& out, const PairedComparison& comparison,
                             const std::string& baseline, const std::string& other,
                             const std::vector<int>& figures);
void write_paired_markdown(std::ostream& out, const PairedComparison& comparison,
                           const std::string& baseline, const std::string& other,
                           const std::vector<int>& figures);

}  // namespace whetstone
