/*
 * Builds the target time note; %g drops trailing zeros, so 2.5 reads "2.5 seconds".
 */
#include "report_notes.h"

#include <cstdio>

namespace whetstone {

void format_target_time_note(double seconds, char* out, size_t size)
{
    std::snprintf(out, size, "%s%g second%s per run, not 10", target_time_note_prefix, seconds,
                  seconds == 1 ? "" : "s");
}

}  // namespace whetstone
