// The few services of our own that the benchmark needs beyond the Windows-named
// calls of windows_api.h: the results file, the console, and the processor's
// identification and time-stamp counter. Each platform folder implements them.
// The calls a test fakes (the processor's readings, the CPUs and pinning) are
// reached through platform() (platform_calls.h), never by their names here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace whetstone {

// Broken pipes on standard output must not end the run before the report is saved.
void prepare_console();

// The floating-point unit as the whole run needs it, set once at the start,
// after the C runtime's own start-up. Where double arithmetic runs on the x87
// (the 32-bit x86 builds) its precision control is set to 53 bits and its
// rounding to nearest, so that every add, subtract, multiply and divide
// rounds once to double. Elsewhere nothing changes.
void prepare_floating_point();

// Waits for one key press, without echo, when standard input is an interactive
// console; returns at once otherwise, so a script never hangs. The terminal's
// modes are restored however the wait ends: by the key, or by a signal that
// ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT), which then ends it with
// the signal's usual status.
void wait_for_key_if_console();

// Interruptions of a session of several runs: from now on SIGINT and SIGTERM
// are noted rather than ending the program, so that the session can stop
// between runs and keep what it measured; a second SIGINT (or SIGTERM) ends
// it at once, with the signal's usual status. interruption_signal() gives the
// signal noted, 0 while none came; end_by_signal() ends the program as that
// signal does by default. With `hangup_too`, SIGHUP is noted the same way
// (unless the program was started to ignore it, as by nohup), for a session
// that must tidy up whoever ends it; elsewhere a hangup ends a session at once.
void watch_interruptions(bool hangup_too = false);
int interruption_signal();
void end_by_signal(int signal_number);

// Whether a standard stream is a terminal (a console window on Windows).
enum class StandardStream { input, output, error };
bool standard_stream_is_terminal(StandardStream stream);

// The results file: opened for appending (created when missing), each write
// appended whole at the end of the file. A name of standard output or error
// (standard_stream_named) opens that stream. A negative handle means the open
// failed.
int results_file_open(const char* name);
bool results_file_append(int handle, const char* bytes, size_t size);
bool results_file_close(int handle);

// The system's reason for the latest failed results-file call.
const char* results_file_error_text();

// CPUID of one leaf: regs receives EAX, EBX, ECX, EDX in that order.
void cpuid(uint32_t leaf, uint32_t regs[4]);

// The low 32 bits of the time-stamp counter.
uint32_t rdtsc_low();

// The logical CPUs this process may run on (its affinity), in ascending order:
// fills at most `capacity` numbers into `cpus` and returns how many there are
// in all, which may be more than `capacity`; 0 when the system cannot tell.
int usable_cpus(int cpus[], int capacity);

// Pins the calling thread to one logical CPU. Returns 0, or the system's error
// code when it refuses; cpu_error_text gives that code's text.
int pin_current_thread(int cpu);
const char* cpu_error_text(int code);

// Services of the options and their writers, beyond the benchmark itself.

// Standard input read as the bytes it holds: no line-break or end-of-file
// translation (Windows' text mode); nothing to do elsewhere.
void standard_input_as_bytes();
// Why standard input cannot be read as a file of reports: "" when it can,
// "it was closed" (<&-), "it is a directory" (< /tmp).
const char* standard_input_unreadable();

// The size of the terminal standard error is, in rows and columns: false when
// it is not a terminal, or one whose size is not known (0 by 0), and on
// Windows, whose console is not driven by escape sequences here.
bool standard_error_terminal_size(int& rows, int& columns);

// Bytes written to standard error should a signal end the program from now
// on (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and the second signal after
// watch_interruptions): to give back a terminal that the program has set up
// in a way of its own. Null or empty: nothing. A signal whose handling is the
// default gets a handler that writes them and then ends the program as that
// signal does; handlers already set stay.
void set_terminal_restore_text(const char* text);

// The machine's network name; empty when it cannot be told. Always terminated.
void host_name(char* out, size_t size);

// A name under which the program's own executable file opens for reading:
// on Linux /proc/self/exe, the very file that runs even when its name has
// since been replaced; elsewhere its path. Empty when it cannot be told.
void own_executable_name(char* out, size_t size);

// From now on SIGINT, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break on Windows)
// first write a line to standard error, `before`, the signal's name, then
// `after`, and end the program as the signal does by default: for a program
// that a launcher ends with a signal, which would otherwise end it without a
// word.
void say_when_ended_by_signal(const char* before, const char* after);

// Files the program replaces whole (the JSON document, the chart). The name is
// followed through symbolic links to the file itself, which is replaced in
// its own folder: the content goes to a temporary file there (a short name,
// so any valid target name works) and is renamed over the file in one step,
// keeping its permission bits, and its owner when run as root. A device,
// FIFO or socket is written directly, never renamed over; so is a file with
// several hard links, so that every one of its names sees the new content.
// On failure, false, with results_file_error_text() saying why.
bool write_whole_file(const char* name, const char* bytes, size_t size);
// Whether write_whole_file could write `name`: tried before anything is
// measured, leaving nothing behind.
bool whole_file_writable(const char* name);

// The program's own standard stream an output's name stands for: 1 for "-"
// and for every name that leads to its standard output (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1, a link to one of them), 2 and 0 likewise for
// standard error and input; -1 for any other name. Such a name means the
// stream itself, never a file to replace.
int standard_stream_named(const char* name);

// Whether two names of outputs end in the same file: through every symbolic
// link, dangling ones included, and by hard links; two names of one standard
// stream also do.
bool same_output_file(const char* first, const char* second);

// Writes to standard output (1) or standard error (2). A stream that was
// closed when the program started fails (its descriptor was given the null
// device, so that no file would take its place).
bool write_standard_stream(int stream, const char* bytes, size_t size);

// Puts the file `from` in place of `to` in one step, replacing any file of
// that name, so that a reader sees the old file or the new one, never part of
// either. Both are in the same directory.
bool replace_file(const char* from, const char* to);

// The 64-bit ARM processor, as far as the system lets a program see it; each
// gives 0 where it cannot be known (and on other processors).
// MIDR_EL1, the main identification register: implementer, variant,
// architecture, part number and revision.
uint32_t arm64_main_id();
// The hardware capability bits the kernel gives the program (AT_HWCAP), low 32 bits.
uint32_t arm64_hardware_capabilities();
// The highest clock the kernel's frequency scaling names for processor 0, in kHz.
uint32_t arm64_cpufreq_max_khz();
// The generic timer's virtual count (CNTVCT_EL0) and its counts per second (CNTFRQ_EL0).
uint64_t arm64_timer_count();
uint64_t arm64_timer_frequency();

}  // namespace whetstone
