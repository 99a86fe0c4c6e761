// The reader of the JSON documents that `whetstone --json` writes: one
// report per run of the document.
#pragma once

#include "stored_report.h"

#include <istream>
#include <string>

namespace whetstone {

// Hands every run of the document read from `in` (after `already_read`,
// its start taken from the stream before) to `on_report`; what cannot be
// read (not JSON, another schema, a run without its figures) is skipped with
// a warning naming `file`. The document is read as a stream of the parser's
// events, one run at a time, so its size is not bounded by memory; the runs
// are handed on at its end, with the document's parts that may follow them.
// Returns false only when reading the stream failed.
bool read_results_json(std::istream& in, const std::string& already_read, const std::string& file,
                       const ReportSink& on_report, const WarningSink& on_warning);

}  // namespace whetstone
