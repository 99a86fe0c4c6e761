#include "report_notes.h"

#include <cstdio>

namespace whetstone {

void format_target_time_note(double seconds, char* out, size_t size)
{
    std::snprintf(out, size, "%s%g second%s per run, not 10", target_time_note_prefix, seconds,
                  seconds == 1 ? "" : "s");
}

void format_given_passes_note(long passes, char* out, size_t size)
{
    std::snprintf(out, size, "%s%ld (x 100), given, not calibrated", given_passes_note_prefix,
                  passes);
}

}  // namespace whetstone
