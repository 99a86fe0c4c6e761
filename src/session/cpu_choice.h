// The CPUs of a threaded run.
#pragma once

#include "output/failure.h"

#include <string>
#include <vector>

namespace whetstone {

// The usable CPUs are those this process may run on; more threads than that
// are refused rather than doubled up on a CPU.
const int cpu_list_capacity = 4096;

// The logical CPUs this process may use, ascending; empty when the system
// cannot tell.
std::vector<int> usable_cpu_list();

// Reads the value of --threads: "all" or a whole number from 1 to the count of
// usable CPUs: the first that many usable CPUs, or the failure saying why the
// value is refused.
Outcome<std::vector<int>> choose_thread_cpus(const std::string& value,
                                             const std::vector<int>& usable);

}  // namespace whetstone
