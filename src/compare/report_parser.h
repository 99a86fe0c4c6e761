// The reader of Whets.txt: every report in a stream of text, read line by
// line in bounded memory, whatever else the stream holds.
#pragma once

#include "stored_report.h"

#include <istream>
#include <string>

namespace whetstone {

// Lines are read up to this many bytes; the rest of a longer line is passed
// over unread, and the line is no line of a report.
const size_t longest_line_read = 8192;
// How much text the reader takes without finding a report before it stops:
// far more than any report, whatever its notes.
const size_t most_bytes_without_report = size_t(64) << 20;

// Hands every report found in `in` to `on_report`, in file order, and every
// piece of the stream it could not read to `on_warning`, one warning per
// piece, naming `file` and the piece's first line. Line breaks may be LF or
// CR LF. `already_read` is the start of the stream, taken from it before.
// Returns false only when reading the stream failed before its end.
// `first_line` is the number of the stream's first line: a part of a file
// read on its own counts its lines as the whole file does.
bool parse_report_text(std::istream& in, const std::string& file, const ReportSink& on_report,
                       const WarningSink& on_warning, const std::string& already_read = "",
                       long first_line = 1);

// The summary line's eleven figures; false unless the line holds exactly
// eleven numbers as the report writes them.
bool parse_figures_line(const std::string& line, double figures[summary_figure_count],
                        std::string texts[summary_figure_count]);

}  // namespace whetstone
