// Statistics over repeated runs: per loop rate and for MWIPS.
#pragma once

#include "../output/session_records.h"

#include <vector>

Statistics describe(std::vector<double> values);

SessionStatistics session_statistics(const std::vector<RunFigures>& runs);
