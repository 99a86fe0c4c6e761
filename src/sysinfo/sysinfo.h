// The description of the system a run measured: operating system, processor
// with an estimate of its clock, and physical memory.
#pragma once

#include "platform/windows_api.h"
#include "system_lines.h"

#include <cstdint>

namespace whetstone {

struct SystemDescription {
    char os_line[200];
    char cpu_line[200];
    char memory_line[200];

    // The records the lines were made from.
    OSVERSIONINFOA os_version;
    MEMORYSTATUSEX memory_status;

    char cpu_vendor[13];
    uint32_t model_code;
    uint32_t features_code;
    uint32_t cpu_mhz;
    uint32_t tsc_start;
    uint32_t tsc_end;
    ClockSource clock_source;  // what the clock figure rests on
};

void describe_system(SystemDescription& system);
// Physical memory from GlobalMemoryStatusEx, or GlobalMemoryStatus where the
// system lacks it: ullTotalPhys and ullAvailPhys hold the answer either way.
MEMORYSTATUSEX physical_memory_status();
void describe_processor(SystemDescription& system);
void estimate_cpu_mhz(SystemDescription& system);
// The 64-bit ARM processor: implementer, HWCAP, MIDR and a clock figure
// labelled with its source.
void describe_arm64_processor(SystemDescription& system);
void estimate_arm64_mhz(SystemDescription& system);
// The name of a MIDR implementer code (bits 31 to 24), "ARM", "Apple";
// null when unknown.
const char* arm64_implementer_name(uint32_t implementer);

// A trial whose interval timer has not reached its 0.01 seconds after this
// many rounds of the countdown has a timer that does not advance: the
// estimate stops there instead of waiting for ever.
const int32_t clock_trial_round_limit = 1000000;

}  // namespace whetstone
