// The texts of the notes a report carries after its header line, written by
// the runs that make them and read back by the comparison.
#pragma once

#include <cstddef>

// The note of a run scaled to another target than 10 seconds:
// " Non-standard target time: 2 seconds per run, not 10" ("1 second" for 1).
extern const char target_time_note_prefix[];
void format_target_time_note(double seconds, char* out, size_t size);
