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

// The logical CPUs this process may run on (its affinity), in ascending order:
// fills at most `capacity` numbers into `cpus` and returns how many there are
// in all, which may be more than `capacity`; 0 when the system cannot tell.
int usable_cpus(int cpus[], int capacity);

// Pins the calling thread to one logical CPU. Returns 0, or the system's error
// code when it refuses; cpu_error_text gives that code's text.
int pin_current_thread(int cpu);
const char* cpu_error_text(int code);
