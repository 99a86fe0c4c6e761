// What the console shows of an each-CPU session: a line per CPU, flagged.
#pragma once

#include "session_records.h"

#include <string>

namespace whetstone {

std::string each_cpu_text(const EachCpuSession& session);

// The flags of one CPU in words: "slowest, more than 10 % below the median".
std::string cpu_run_flags(const CpuRun& run);

}  // namespace whetstone
