// The machine's fingerprint: what a stored result needs beside it to be
// compared with results from other machines. Data only, filled by
// describe_machine; fixed-size texts, like the report's system lines, so the
// record can be copied whole, kept in static storage and filled without
// allocation. Texts are always terminated and empty when unknown.
#pragma once

#include "platform/machine.h"

#include <cstddef>
#include <cstdint>

namespace whetstone {

const int fingerprint_text_size = 128;

struct MachineFingerprint {
    char host_name[fingerprint_text_size];
    char os[fingerprint_text_size];      // "Debian GNU/Linux 12 (bookworm)"
    char kernel[fingerprint_text_size];  // "Linux 6.1.0-18-amd64"
    // "AMD EPYC 7B13 64-Core Processor" from CPUID on x86; "ARM Neoverse-N1"
    // from the MIDR's implementer and part on ARM64.
    char cpu_brand[fingerprint_text_size];
    char cpu_vendor[16];  // CPUID leaf 0's "GenuineIntel"; the MIDR implementer's name on ARM64
    bool hypervisor;      // CPUID leaf 1, ECX bit 31: running under a hypervisor
    char hypervisor_vendor[16];  // leaf 0x40000000's signature, "KVMKVMKVM", "Microsoft Hv"
    int32_t logical_cpus;        // online; 0 when unknown
    int32_t physical_cores;      // 0 when unknown
    int32_t threads_per_core;    // CPU 0's SMT siblings, itself included; 0 when unknown
    uint32_t l1d_kb, l1i_kb, l2_kb, l3_kb;  // CPU 0's caches; 0 when none or unknown
    uint64_t memory_kb;                     // physical memory
    char governor[32];         // of the process's first usable CPU; empty when none shown
    int32_t boost;             // turbo/boost: 1 on, 0 off, -1 unknown
    int32_t usable_cpu_count;  // the process's affinity: how many CPUs
    char affinity[fingerprint_text_size];  // and which, "0-3,8"
};

// Fills `machine`; on Linux the kernel's files are read under `root`.
void describe_machine(MachineFingerprint& machine, const char* root = machine_root);

// The fingerprint as text lines, one per fact ("cpu: AMD EPYC 7B13 ..."), for
// --version: fills at most `capacity` lines and returns how many it wrote.
const int fingerprint_line_size = 200;
const int fingerprint_line_count = 12;
int fingerprint_lines(const MachineFingerprint& machine, char lines[][fingerprint_line_size],
                      int capacity);

// The brand text of a 64-bit ARM processor from its MIDR: "ARM Neoverse-N1",
// "Apple M1 Firestorm", "ARM part 0xd99" for a part not in the table; empty
// for a MIDR of 0.
void arm64_brand_text(uint32_t main_id, char* out, size_t size);

// A list of CPU numbers in ascending order as the kernel writes it: "0-3,8".
void format_cpu_list(const int cpus[], int count, char* out, size_t size);

// Facts read around a run rather than once.

// Tasks runnable at this moment, the caller among them; -1 when the count
// could not be read, -2 where the system keeps none.
int32_t runnable_tasks_now(const char* root = machine_root);

// The first pair of a used CPU and an SMT sibling that shares its core
// (`used_cpu` and `sibling`); false when no used CPU shares its core or the
// system does not tell.
bool smt_sibling_of_used(const int32_t used[], int32_t count, int32_t& used_cpu, int32_t& sibling,
                         const char* root = machine_root);

}  // namespace whetstone
