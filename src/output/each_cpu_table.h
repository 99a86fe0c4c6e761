// What the console shows of an each-CPU session: a line per CPU, flagged.
#pragma once

#include "session_records.h"

#include <ostream>
#include <string>

namespace whetstone {

void write_each_cpu(std::ostream& out, const EachCpuSession& session);

// The flags of one CPU in words: "slowest, more than 10 % below the median".
std::string cpu_run_flags(const CpuRun& run);

}  // namespace whetstone
