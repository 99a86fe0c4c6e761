// The texts of the notes a report carries after its header line, each with
// its format and its parse side by side: written by the runs that make them
// and read back by the comparison.
#pragma once

#include <cstddef>
#include <optional>

#include "report_layout.h"

namespace whetstone {

// The note of a run scaled to another target than 10 seconds:
// " Non-standard target time: 2 seconds per run, not 10".
void format_target_time_note(double seconds, char* out, size_t size);
std::optional<double> parse_target_time_note(const char* note);

// The start of a threaded run's note, its count of threads: " Threads: 4"
// (the note goes on " on CPUs 0-3; total ...").
void format_threads_note_start(int threads, char* out, size_t size);
std::optional<int> parse_threads_note(const char* note);

// The start of a cluster run's note, its count of ranks: " Ranks: 4" (the
// note goes on ", total ... MWIPS, ...").
void format_ranks_note_start(int ranks, char* out, size_t size);
std::optional<int> parse_ranks_note(const char* note);

// The note of a run whose pass count was given instead of calibrated.
void format_given_passes_note(long passes, char* out, size_t size);

}  // namespace whetstone
