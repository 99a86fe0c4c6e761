/*
 * Collects the machine's facts into one fixed-size record and renders that record as text.
 * describe_machine clears the record, asks the system for names, then identifies the processor,
 * and that step's result decides whether CPUID may later fill in missing cache sizes. The order
 * matters: the CPUID fallback writes only to sizes still 0 after the system's own figures were
 * read. fingerprint_lines works from the filled record alone and queries nothing. The last two
 * functions answer questions about a run and leave the record untouched.
 */
#include "fingerprint.h"
#include "sysinfo.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/platform_calls.h"
#include "platform/windows_api.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace whetstone {

namespace {

// Common 64-bit ARM parts by implementer and part number (MIDR bits 15 to 4).
struct Arm64Part {
    uint32_t implementer;
    uint32_t part;
    const char* name;
};
// Both numbers must match, because a part number is unique only within its implementer: 0x001
// stands here under 0x46 and under 0x51. The search takes the first match, so a duplicate entry
// added later would never be reached.
const Arm64Part arm64_parts[] = {
    {0x41, 0xD03, "Cortex-A53"},      {0x41, 0xD04, "Cortex-A35"},
    {0x41, 0xD05, "Cortex-A55"},      {0x41, 0xD07, "Cortex-A57"},
    {0x41, 0xD08, "Cortex-A72"},      {0x41, 0xD09, "Cortex-A73"},
    {0x41, 0xD0A, "Cortex-A75"},      {0x41, 0xD0B, "Cortex-A76"},
    {0x41, 0xD0C, "Neoverse-N1"},     {0x41, 0xD0D, "Cortex-A77"},
    {0x41, 0xD40, "Neoverse-V1"},     {0x41, 0xD41, "Cortex-A78"},
    {0x41, 0xD44, "Cortex-X1"},       {0x41, 0xD46, "Cortex-A510"},
    {0x41, 0xD47, "Cortex-A710"},     {0x41, 0xD48, "Cortex-X2"},
    {0x41, 0xD49, "Neoverse-N2"},     {0x41, 0xD4D, "Cortex-A715"},
    {0x41, 0xD4E, "Cortex-X3"},       {0x41, 0xD4F, "Neoverse-V2"},
    {0x41, 0xD80, "Cortex-A520"},     {0x41, 0xD81, "Cortex-A720"},
    {0x41, 0xD82, "Cortex-X4"},       {0x41, 0xD84, "Neoverse-V3"},
    {0x41, 0xD8E, "Neoverse-N3"},     {0x43, 0x0AF, "ThunderX2"},
    {0x46, 0x001, "A64FX"},           {0x48, 0xD01, "Kunpeng-920"},
    {0x4E, 0x004, "Carmel"},          {0x51, 0x001, "Oryon"},
    {0x61, 0x022, "M1 Icestorm"},     {0x61, 0x023, "M1 Firestorm"},
    {0x61, 0x024, "M1 Pro Icestorm"}, {0x61, 0x025, "M1 Pro Firestorm"},
    {0x61, 0x028, "M1 Max Icestorm"}, {0x61, 0x029, "M1 Max Firestorm"},
    {0x61, 0x032, "M2 Blizzard"},     {0x61, 0x033, "M2 Avalanche"},
    {0xC0, 0xAC3, "AmpereOne"},
};

// Twelve characters from the bytes of three registers, lowest byte first,
// without the zero bytes some vendors pad with.
void register_text(const uint32_t first, const uint32_t second, const uint32_t third, char out[16])
{
    // Copying whole words puts the lowest byte first only on a little-endian processor.
    std::memcpy(out, &first, 4);
    std::memcpy(out + 4, &second, 4);
    std::memcpy(out + 8, &third, 4);
    // Padding zeros end the text earlier; this terminator is for signatures that use all twelve
    // bytes.
    out[12] = '\0';
}

// The text without its leading and trailing spaces, in place.
void trim(char* text)
{
    // For "  ab " start becomes 2 and end 4, so two characters move to the front. A text of spaces
    // alone stops at the terminator with end equal to start and becomes empty.
    size_t start = 0;
    while (text[start] == ' ') ++start;
    size_t end = std::strlen(text);
    while (end > start && text[end - 1] == ' ') --end;
    // Source and destination overlap, which memmove allows and memcpy does not.
    std::memmove(text, text + start, end - start);
    text[end - start] = '\0';
}

// Vendor, brand string and hypervisor from CPUID: leaf 0, the extended
// leaves 0x80000002 to 0x80000004 where leaf 0x80000000 lists them, leaf 1's
// hypervisor bit and the hypervisor's own leaf 0x40000000.
void describe_x86(MachineFingerprint& machine)
{
    uint32_t regs[4];
    platform().cpuid(0, regs);
    register_text(regs[1], regs[3], regs[2], machine.cpu_vendor);  // EBX, EDX, ECX
    platform().cpuid(0x80000000u, regs);
    // EAX holds the highest extended leaf. A processor without extended leaves can return
    // unrelated data here, so a value outside the extended range counts as no brand string, and
    // cpu_brand stays empty.
    if (regs[0] >= 0x80000004u && regs[0] <= 0x8000FFFFu) {
        char brand[49];
        for (uint32_t k = 0; k < 3; ++k) {
            platform().cpuid(0x80000002u + k, regs);
            // Each leaf gives 16 characters in the order EAX, EBX, ECX, EDX. The last one, k = 2,
            // fills bytes 32 to 47 and leaves byte 48 for the terminator.
            std::memcpy(brand + 16 * size_t{k}, regs, 16);
        }
        brand[48] = '\0';
        trim(brand);
        std::snprintf(machine.cpu_brand, sizeof machine.cpu_brand, "%s", brand);
    }
    platform().cpuid(1, regs);
    machine.hypervisor = (regs[2] >> 31 & 1) != 0;
    // Leaf 0x40000000 has a meaning only under a hypervisor, so it is not read unless the bit is
    // set.
    if (machine.hypervisor) {
        platform().cpuid(0x40000000u, regs);
        register_text(regs[1], regs[2], regs[3], machine.hypervisor_vendor);  // EBX, ECX, EDX
        trim(machine.hypervisor_vendor);                                      // "bhyve bhyve "
    }
}

// Caches the system did not show, from the extended leaves where the
// processor lists them: 0x80000005 gives L1 (AMD; zeros on Intel), 0x80000006
// L2 and (AMD) L3 in units of 512 KB. Virtual machines often show no caches
// in /sys.
void caches_from_cpuid(MachineFingerprint& machine)
{
    uint32_t regs[4];
    platform().cpuid(0x80000000u, regs);
    // An answer outside the extended range becomes 0, which fails both tests below and leaves the
    // sizes as they were.
    const uint32_t highest = regs[0] <= 0x8000FFFFu ? regs[0] : 0;
    if (highest >= 0x80000005u) {
        platform().cpuid(0x80000005u, regs);
        // The top byte of ECX is the L1 data size in KB, that of EDX the instruction size:
        // 0x40020140 >> 24 is 64. A size the system already gave is kept.
        if (machine.l1d_kb == 0) machine.l1d_kb = regs[2] >> 24;
        if (machine.l1i_kb == 0) machine.l1i_kb = regs[3] >> 24;
    }
    if (highest >= 0x80000006u) {
        platform().cpuid(0x80000006u, regs);
        // The upper half of ECX is the L2 size in KB: 0x02006140 >> 16 is 512.
        if (machine.l2_kb == 0) machine.l2_kb = regs[2] >> 16;
        // EDX bits 31 to 18 count units of 512 KB, so a field of 64 gives 32768 KB.
        if (machine.l3_kb == 0) machine.l3_kb = (regs[3] >> 18) * 512;
    }
}

// Whether the processor was asked with CPUID.
bool describe_processor_identity(MachineFingerprint& machine)
{
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    platform().GetSystemInfo(&info);
    if (info.u.s.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64) {
        const uint32_t main_id = platform().arm64_main_id();
        const char* implementer = arm64_implementer_name(main_id >> 24);
        // An implementer missing from the table leaves cpu_vendor empty, while the brand text
        // below still shows its code in hexadecimal.
        if (main_id != 0 && implementer)
            std::snprintf(machine.cpu_vendor, sizeof machine.cpu_vendor, "%s", implementer);
        arm64_brand_text(main_id, machine.cpu_brand, sizeof machine.cpu_brand);
        return false;
    }
    // The processors the system names as a 386 or a 486 are not asked with CPUID.
    if (info.dwProcessorType == PROCESSOR_INTEL_386 ||
        info.dwProcessorType == PROCESSOR_INTEL_486) {
        // The processor type is the number 386 or 486 itself, so the text reads "80386" or
        // "80486".
        std::snprintf(machine.cpu_brand, sizeof machine.cpu_brand, "80%u",
                      static_cast<unsigned>(info.dwProcessorType));
        return false;
    }
    describe_x86(machine);
    return true;
}

// Returns one of its two arguments, not a copy, so the result lives only as long as the text
// passed in.
const char* known_or(const char* text, const char* otherwise)
{
    return text[0] != '\0' ? text : otherwise;
}

}  // namespace

void arm64_brand_text(uint32_t main_id, char* out, size_t size)
{
    if (size == 0) return;
    out[0] = '\0';
    if (main_id == 0) return;
    const uint32_t implementer = main_id >> 24;
    // For a MIDR of 0x410FD0C1 the implementer is 0x41 and the part 0xD0C, which gives "ARM
    // Neoverse-N1". The variant and revision bits are dropped, so all revisions of a part share
    // one name.
    const uint32_t part = main_id >> 4 & 0xFFF;
    // Declared outside the branch because implementer_name may point into it until the function
    // returns.
    char unknown[24];
    const char* implementer_name = arm64_implementer_name(implementer);
    if (!implementer_name) {
        std::snprintf(unknown, sizeof unknown, "Implementer 0x%2.2X",
                      static_cast<unsigned>(implementer));
        implementer_name = unknown;
    }
    for (const Arm64Part& known : arm64_parts) {
        if (known.implementer == implementer && known.part == part) {
            std::snprintf(out, size, "%s %s", implementer_name, known.name);
            return;
        }
    }
    std::snprintf(out, size, "%s part 0x%3.3x", implementer_name, static_cast<unsigned>(part));
}

void format_cpu_list(const int cpus[], int count, char* out, size_t size)
{
    if (size == 0) return;
    out[0] = '\0';
    size_t used = 0;
    // With 0, 1, 2, 3, 8 the first pass runs `last` to index 3 and writes "0-3"; the second starts
    // at index 4 and writes ",8". A k above 0 means a range already stands before this one, hence
    // the comma. Two neighbours also become a range, "4-5".
    for (int k = 0; k < count;) {
        int last = k;
        while (last + 1 < count && cpus[last + 1] == cpus[last] + 1) ++last;
        char range[32];
        if (last == k)
            std::snprintf(range, sizeof range, "%s%d", k ? "," : "", static_cast<int>(cpus[k]));
        else
            std::snprintf(range, sizeof range, "%s%d-%d", k ? "," : "", static_cast<int>(cpus[k]),
                          static_cast<int>(cpus[last]));
        const size_t length = std::strlen(range);
        // The 1 is for the terminator: a size of 4 just holds "0-3", and ",8" is then left out.
        // Nothing has been copied yet at this point, so `out` still ends properly after the
        // previous range.
        if (used + length + 1 > size) return;  // a list too long is cut at a whole range
        std::memcpy(out + used, range, length + 1);
        used += length;
        k = last + 1;
    }
}

void describe_machine(MachineFingerprint& machine, const char* root)
{
    // Zero means unknown for most fields and makes the texts empty, so the steps below may leave a
    // field alone when they learn nothing. The cache fallback depends on it too.
    std::memset(&machine, 0, sizeof machine);
    host_name(machine.host_name, sizeof machine.host_name);
    os_name_text(root, machine.os, sizeof machine.os);
    kernel_text(root, machine.kernel, sizeof machine.kernel);
    const bool x86 = describe_processor_identity(machine);

    machine.logical_cpus = online_cpu_count(root);
    machine.physical_cores = physical_core_count(root);
    // Only the returned count is kept; the sibling list itself is scratch space.
    int32_t siblings[64];
    machine.threads_per_core = cpu_core_siblings(root, 0, siblings, 64);
    machine.l1d_kb = cache_size_kb(root, 1, CacheKind::data);
    machine.l1i_kb = cache_size_kb(root, 1, CacheKind::instruction);
    machine.l2_kb = cache_size_kb(root, 2, CacheKind::unified);
    machine.l3_kb = cache_size_kb(root, 3, CacheKind::unified);
    // Skipped on ARM64 and on a 386 or 486, where describe_processor_identity returned false.
    if (x86) caches_from_cpuid(machine);
    machine.memory_kb = physical_memory_status().ullTotalPhys >> 10;

    int cpus[1024];
    const int count = platform().usable_cpus(cpus, 1024);
    // The count stored in the record may exceed 1024, but only entries that fit in `cpus` may be
    // read. With more CPUs than that, the affinity text covers the first 1024 while
    // usable_cpu_count stays the full number.
    const int listed = count < 1024 ? count : 1024;
    machine.usable_cpu_count = count;
    format_cpu_list(cpus, listed, machine.affinity, sizeof machine.affinity);
    // With no usable CPU listed, cpus[0] was never filled, so CPU 0 is asked instead.
    cpu_governor(root, listed > 0 ? cpus[0] : 0, machine.governor, sizeof machine.governor);
    machine.boost = boost_state(root);
}

int fingerprint_lines(const MachineFingerprint& machine, char lines[][fingerprint_line_size],
                      int capacity)
{
    // All lines are built here first, so the steps below need no capacity check. They write
    // exactly fingerprint_line_count lines; adding one means raising that constant, or the array
    // overflows.
    char text[fingerprint_line_count][fingerprint_line_size];
    int count = 0;
    std::snprintf(text[count++], fingerprint_line_size, "host: %s",
                  known_or(machine.host_name, "unknown"));
    std::snprintf(text[count++], fingerprint_line_size, "os: %s", known_or(machine.os, "unknown"));
    std::snprintf(text[count++], fingerprint_line_size, "kernel: %s",
                  known_or(machine.kernel, "unknown"));
    std::snprintf(text[count++], fingerprint_line_size, "cpu: %s",
                  known_or(machine.cpu_brand, "unknown"));
    std::snprintf(text[count++], fingerprint_line_size, "cpu vendor: %s",
                  known_or(machine.cpu_vendor, "unknown"));
    std::snprintf(text[count++], fingerprint_line_size,
                  "cores: %d logical, %d physical, %d threads per core",
                  static_cast<int>(machine.logical_cpus), static_cast<int>(machine.physical_cores),
                  static_cast<int>(machine.threads_per_core));
    std::snprintf(text[count++], fingerprint_line_size,
                  "caches: L1d %u KB, L1i %u KB, L2 %u KB, L3 %u KB",
                  static_cast<unsigned>(machine.l1d_kb), static_cast<unsigned>(machine.l1i_kb),
                  static_cast<unsigned>(machine.l2_kb), static_cast<unsigned>(machine.l3_kb));
    std::snprintf(text[count++], fingerprint_line_size, "memory: %" PRIu64 " KB",
                  machine.memory_kb);
    std::snprintf(text[count++], fingerprint_line_size, "governor: %s",
                  known_or(machine.governor, "none shown"));
    std::snprintf(text[count++], fingerprint_line_size, "boost: %s",
                  machine.boost == 1   ? "on"
                  : machine.boost == 0 ? "off"
                                       : "unknown");
    // Either branch writes one line, so the lines after it keep their position.
    if (!machine.hypervisor)
        std::snprintf(text[count++], fingerprint_line_size, "hypervisor: none");
    else
        std::snprintf(text[count++], fingerprint_line_size, "hypervisor: %s",
                      known_or(machine.hypervisor_vendor, "present, vendor unknown"));
    std::snprintf(text[count++], fingerprint_line_size, "affinity: %d CPUs (%s)",
                  static_cast<int>(machine.usable_cpu_count),
                  known_or(machine.affinity, "unknown"));
    // A capacity of 5 copies the first five lines, host to cpu vendor, and returns 5.
    const int written = count < capacity ? count : capacity;
    for (int k = 0; k < written; ++k) std::memcpy(lines[k], text[k], fingerprint_line_size);
    return written;
}

int32_t runnable_tasks_now(const char* root)
{
    return runnable_task_count(root);
}

bool smt_sibling_of_used(const int32_t used[], int32_t count, int32_t& used_cpu, int32_t& sibling,
                         const char* root)
{
    // The order of `used` decides which pair is reported, and the outputs are written only when
    // the result is true. If CPUs 2 and 10 share a core, a `used` of 2, 5 gives 2 and 10. The
    // sibling may itself be in `used`.
    for (int32_t k = 0; k < count; ++k) {
        int32_t siblings[64];
        const int32_t found = cpu_core_siblings(root, used[k], siblings, 64);
        for (int32_t s = 0; s < found && s < 64; ++s) {
            // The sibling list includes the CPU asked about, which is not a pair with itself.
            if (siblings[s] == used[k]) continue;
            used_cpu = used[k];
            sibling = siblings[s];
            return true;
        }
    }
    return false;
}

}  // namespace whetstone
