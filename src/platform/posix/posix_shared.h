// What the POSIX layer's files share: the reason of the last failure, the
// standard streams closed at start, the signals that end the program, and
// the small calls more than one of them makes.
#pragma once

#include <signal.h>
#include <stddef.h>

namespace whetstone {
namespace posix {

// The errno of the last failure, read by results_file_error_text().
extern int last_error;
// The standard streams that were closed when the program started, whose
// descriptors now lead to the null device.
extern bool closed_at_start[3];

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];

// The descriptor that writes to a standard stream; -1 for one that was
// closed at start.
int standard_stream_descriptor(int stream);
// O_NONBLOCK for the open only: a FIFO without a reader then fails at once
// (ENXIO) instead of waiting for one, forever if none comes; every write
// after it blocks as usual.
int open_without_waiting(const char* name, int flags);
bool write_all(int descriptor, const char* bytes, size_t size);
// Writes the terminal's restore text; async-signal-safe.
void write_terminal_restore();

}  // namespace posix
}  // namespace whetstone
