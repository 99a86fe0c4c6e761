// The session as metrics in the Prometheus text format (--openmetrics FILE),
// for node exporter's textfile collector and anything else that scrapes it:
// the figures in base units (operations per second, seconds), the verdict
// and the self-check as 0 or 1, each sample labelled with the machine, the
// build and the user's label.
#pragma once

#include "session_records.h"

#include <ostream>

namespace whetstone {

// `statistics` are over the session's runs (one run: that run's figures);
// with --each-cpu each CPU is a sample of its own too.
void write_openmetrics(std::ostream& out, const Session& session,
                       const SessionStatistics& statistics);

}  // namespace whetstone
