// The texts of the notes a report carries after its header line, written by
// the runs that make them and read back by the comparison.
#pragma once

#include <cstddef>

#include "report_layout.h"

namespace whetstone {

// The note of a run scaled to another target than 10 seconds.
void format_target_time_note(double seconds, char* out, size_t size);
// The note of a run whose pass count was given instead of calibrated.
void format_given_passes_note(long passes, char* out, size_t size);

}  // namespace whetstone
