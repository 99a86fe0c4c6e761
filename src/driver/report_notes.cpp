/*
 * Formats the notes of a report as text and reads the numbers of three of them back. Each format
 * function and its parse share one prefix constant, so the text written and the text looked for
 * stay the same. A parse gives an empty optional when the prefix or the number after it is
 * missing, and ignores whatever follows the number.
 */
#include "report_notes.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace whetstone {

namespace {

// The number after `prefix` at the start of `note`, blanks before it allowed.
std::optional<int> count_after(const char* note, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    if (std::strncmp(note, prefix, length) != 0) return std::nullopt;
    const char* digits = note + length;
    char* end = nullptr;
    const long count = std::strtol(digits, &end, 10);
    // strtol leaves `end` at `digits` when no number follows. The range is tested before the cast
    // because long can be wider than int.
    if (end == digits || count < INT_MIN || count > INT_MAX) return std::nullopt;
    return static_cast<int>(count);
}

}  // namespace

void format_target_time_note(double seconds, char* out, size_t size)
{
    // %g drops trailing zeros: 2.0 gives "2 seconds", 1.0 gives "1 second".
    std::snprintf(out, size, "%s%g second%s per run, not 10", target_time_note_prefix, seconds,
                  seconds == 1 ? "" : "s");
}

std::optional<double> parse_target_time_note(const char* note)
{
    const size_t length = std::strlen(target_time_note_prefix);
    double seconds = 0;
    if (std::strncmp(note, target_time_note_prefix, length) != 0 ||
        std::sscanf(note + length, "%lg", &seconds) != 1)
        return std::nullopt;
    return seconds;
}

void format_threads_note_start(int threads, char* out, size_t size)
{
    std::snprintf(out, size, "%s %d", report_note_threads, threads);
}

std::optional<int> parse_threads_note(const char* note)
{
    return count_after(note, report_note_threads);
}

void format_ranks_note_start(int ranks, char* out, size_t size)
{
    std::snprintf(out, size, "%s %d", report_note_ranks, ranks);
}

std::optional<int> parse_ranks_note(const char* note)
{
    return count_after(note, report_note_ranks);
}

void format_given_passes_note(long passes, char* out, size_t size)
{
    std::snprintf(out, size, "%s%ld (x 100), given, not calibrated", given_passes_note_prefix,
                  passes);
}

}  // namespace whetstone
