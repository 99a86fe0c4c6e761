// What `whetstone ab` reads back from one child's JSON document: the figures
// through compare's own reader, and the pass count, the verdict and the
// build beside them.
#pragma once

#include "ab_result.h"

#include <string>

namespace whetstone {

// The build a document states.
struct ChildBuild {
    std::string version, compiler, flags, target;
};

// Fills `run` (figures, seconds, passes, self-check, verdict, date) and
// `build` from the document at `path`. Returns "" or why the document gives
// no figures for the run (missing, not a whetstone document, no run, a
// figure missing).
std::string read_child_document(const std::string& path, AbRun& run, ChildBuild& build);

// The reasons of an estimate other than the short target time, which every
// run of a session of short runs shares, and the failed self-check, which is
// named on its own.
std::vector<std::string> reasons_beyond_target_time(const AbRun& run);

}  // namespace whetstone
