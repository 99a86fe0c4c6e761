// The console's closing block over repeated runs.
#pragma once

#include "session_records.h"

#include <string>

namespace whetstone {

// The table of median, minimum, maximum and spread per loop and for MWIPS,
// and the warning when MWIPS spreads too far.
std::string statistics_text(const SessionStatistics& statistics, const RunFigures& first_run);

}  // namespace whetstone
