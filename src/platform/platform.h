// The few services of our own that the benchmark needs beyond the Windows-named
// calls of windows_api.h: the results file, the console, and the processor's
// identification and time-stamp counter. Each platform folder implements them.
#pragma once

#include <cstddef>
#include <cstdint>

// Broken pipes on standard output must not end the run before the report is saved.
void prepare_console();

// Waits for one key press, without echo, when standard input is an interactive
// console; returns at once otherwise, so a script never hangs.
void wait_for_key_if_console();

// The results file: opened for appending (created when missing), each write
// appended whole at the end of the file. A negative handle means the open failed.
int results_file_open(const char* name);
bool results_file_append(int handle, const char* bytes, size_t size);
bool results_file_close(int handle);

// The system's reason for the latest failed results-file call.
const char* results_file_error_text();

// CPUID of one leaf: regs receives EAX, EBX, ECX, EDX in that order.
void cpuid(uint32_t leaf, uint32_t regs[4]);

// The low 32 bits of the time-stamp counter.
uint32_t rdtsc_low();

// Services of the options and their writers, beyond the benchmark itself.

// Whether standard error is a terminal (a console window on Windows).
bool standard_error_is_terminal();

// The machine's network name; empty when it cannot be told. Always terminated.
void host_name(char* out, size_t size);

// Puts the file `from` in place of `to` in one step, replacing any file of
// that name, so that a reader sees the old file or the new one, never part of
// either. Both are in the same directory.
bool replace_file(const char* from, const char* to);

// The first CPU frequency governor, among the cpu*/cpufreq/scaling_governor
// files under `cpu_directory`, that is not "performance"; null when there is
// none or the system shows none (always on Windows). The text lives until the
// next call.
const char* governor_other_than_performance(const char* cpu_directory);
extern const char system_cpu_directory[];  // "/sys/devices/system/cpu" on Linux
