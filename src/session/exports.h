// The files a session writes besides its reports and its JSON document, each
// named by its own option: the metrics (--openmetrics), the runs in Google
// Benchmark's format (--google-benchmark) and the statistics table as CSV
// (--csv) and Markdown (--markdown). Each is checked before anything is
// measured and replaced whole when the runs are over.
#pragma once

#include "run.h"
#include "output/atomic_file.h"
#include "output/failure.h"
#include "output/session_records.h"

#include <string>
#include <vector>

namespace whetstone {

struct SessionExport {
    const char* option;  // "--openmetrics"
    const char* what;    // "OpenMetrics" in the closing lines
    std::string name;
    AtomicFile file;
};

// The exports the options name, in a fixed order.
std::vector<SessionExport> session_exports(const RunOptions& options);

// Whether one of them is the program's standard output.
bool exports_on_standard_output(const RunOptions& options);

// Tries each name at once: the failure of the first that cannot be written.
Fallible prepare_exports(std::vector<SessionExport>& exports);

// Writes each export; the failure of the first that could not be written
// (the others are still written). `google_benchmark` is the document of that
// format, made by the caller, which knows the run's context. `written` gets
// a closing line for each export written ("OpenMetrics written to m.prom").
Fallible commit_exports(const std::vector<SessionExport>& exports, const Session& session,
                        const SessionStatistics& statistics, const std::string& google_benchmark,
                        std::vector<std::string>& written);

}  // namespace whetstone
