// The console's closing block over repeated runs.
#pragma once

#include "session_records.h"

#include <ostream>
#include <string>

namespace whetstone {

// The table of median, minimum, maximum and spread per loop and for MWIPS,
// and the warning when MWIPS spreads too far.
void write_statistics(std::ostream& out, const SessionStatistics& statistics,
                      const RunFigures& first_run);

}  // namespace whetstone
