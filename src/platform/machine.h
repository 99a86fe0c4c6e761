// Facts about the machine beyond the benchmark's own needs, for its
// fingerprint and for judging a run: topology, caches, the operating system,
// frequency scaling and the work waiting to run. On Linux each reads the
// kernel's files under `root` ("/" for the machine itself; a test names a
// directory that holds a small proc/ and sys/ of its own). Windows answers
// from its own calls and ignores `root`. A fact that cannot be known gives 0,
// -1 or the empty text, as each says.
#pragma once

#include <cstddef>
#include <cstdint>

namespace whetstone {

extern const char machine_root[];  // "/" on Linux, "" on Windows

// The operating system's name and version ("Debian GNU/Linux 12 (bookworm)",
// "Windows 10.0 build 19045") and the kernel's ("Linux 6.1.0-18-amd64").
// Always terminated; empty when unknown.
void os_name_text(const char* root, char* out, size_t size);
void kernel_text(const char* root, char* out, size_t size);

// Logical CPUs online; 0 when unknown.
int32_t online_cpu_count(const char* root);

// Processor cores: the distinct sets of SMT siblings among the online CPUs; 0
// when unknown.
int32_t physical_core_count(const char* root);

// The logical CPUs that share `cpu`'s core, `cpu` itself included, in
// ascending order: fills at most `capacity` and returns how many there are;
// 0 when unknown.
int32_t cpu_core_siblings(const char* root, int32_t cpu, int32_t out[], int32_t capacity);

// Caches of CPU 0 in KB (one instance of each); 0 when there is none or it is unknown.
enum class CacheKind { data, instruction, unified };
uint32_t cache_size_kb(const char* root, int32_t level, CacheKind kind);

// The frequency governor of `cpu` ("performance", "powersave", ...); empty
// when the system shows none (always on Windows).
void cpu_governor(const char* root, int32_t cpu, char* out, size_t size);

// Turbo or boost: 1 on, 0 off, -1 when the system does not tell.
int32_t boost_state(const char* root);

// Tasks runnable at this moment, the caller among them; -1 when the count
// could not be read, -2 where the system keeps none (Windows).
int32_t runnable_task_count(const char* root);

// How long the calling thread has waited, runnable, for a CPU that other
// tasks held (its run-queue delay) since it started, in nanoseconds: read
// before and after a run, the difference is the time other work took from it.
// -1 when it could not be read, -2 where the system keeps no such figure
// (Windows).
int64_t own_run_queue_wait_ns(const char* root);

}  // namespace whetstone
