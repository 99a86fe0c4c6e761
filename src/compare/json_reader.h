// The reader of the JSON documents that `whetstone --json` writes: one
// report per run of the document.
#pragma once

#include "stored_report.h"

#include <string>

namespace whetstone {

// Documents larger than this are not read (the writer's are a few KB per run).
const size_t largest_json_document = 16u << 20;

// Hands every run of the document `text` to `on_report`; what cannot be
// read (not JSON, another schema, a run without its figures) is skipped with
// a warning naming `file`.
void read_results_json(const std::string& text, const std::string& file,
                       const ReportSink& on_report, const WarningSink& on_warning);

}  // namespace whetstone
