// Reading a results file of either kind: Whets.txt text or a JSON document.
#pragma once

#include "stored_report.h"
#include "output/failure.h"

#include <istream>
#include <string>

namespace whetstone {

// Every text of a report that came from a file, a file's name or the system
// it ran on, made safe to show in any output as visible_text() shows it
// (markup_text.h): a terminal's control sequences, a reversed line or a
// character XML refuses never leave a reader. Every report the readers give has been through it.
void make_texts_shown(StoredReport& report);

// Reads every report of the stream, telling a JSON document (its first
// character other than white space is '{') from Whets.txt text. The text may
// be UTF-8, with or without a byte order mark, or UTF-16 with one. Returns
// nothing or, when the stream cannot be read to its end, the failure, its
// message the reason.
Fallible read_results_stream(std::istream& in, const std::string& name, const ReportSink& on_report,
                             const WarningSink& on_warning);

// The same for the file at `path`, which is only ever opened for reading;
// "-" is standard input, named standard_input_name in reports and warnings.
// Returns nothing or the failure, its message why the file cannot be read
// ("No such file or directory", ...).
extern const char standard_input_name[];
Fallible read_results_file(const std::string& path, const ReportSink& on_report,
                           const WarningSink& on_warning);

}  // namespace whetstone
