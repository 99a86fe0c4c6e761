// A session's statistics table as files for other tools, as hyperfine exports
// its results (--csv FILE, --markdown FILE): a row per loop and one for MWIPS,
// with the runs, median, minimum, maximum, mean, standard deviation and
// spread of each. One table, built once, rendered per format.
#pragma once

#include "session_records.h"

#include <ostream>

namespace whetstone {

// CSV: every figure unrounded, in its own unit (MFLOPS, MOPS, MWIPS); the
// spread as (max - min) / median; a figure that is not finite empty.
void write_statistics_csv(std::ostream& out, const Session& session,
                          const SessionStatistics& statistics);

// GitHub-flavoured Markdown: the figures as the console's table rounds them,
// the spread in per cent; a figure that is not finite "-".
void write_statistics_markdown(std::ostream& out, const Session& session,
                               const SessionStatistics& statistics);

}  // namespace whetstone
