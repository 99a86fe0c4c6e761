// The 64-bit ARM processor under Linux: its identification register as the
// kernel shows it, the hardware capabilities, the frequency-scaling maximum
// and the generic timer.
#include "platform/platform.h"

#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace whetstone {

#if defined(__aarch64__) && defined(__linux__)

namespace {

// HWCAP_CPUID: the kernel emulates reads of the identification registers.
const unsigned long hwcap_cpuid = 1ul << 11;

// The first line of a small system file, or false.
bool read_first_line(const char* path, char* text, int size)
{
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    const bool read = std::fgets(text, size, file) != nullptr;
    std::fclose(file);
    return read;
}

// MIDR_EL1 from the "CPU implementer", "CPU variant", "CPU architecture",
// "CPU part" and "CPU revision" lines of the first processor in /proc/cpuinfo.
uint32_t main_id_from_cpuinfo()
{
    FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (!file) return 0;
    const char* names[5] = {"CPU implementer", "CPU variant", "CPU architecture", "CPU part",
                            "CPU revision"};
    unsigned long values[5];
    bool found[5] = {};
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        for (int i = 0; i < 5; ++i) {
            const size_t length = std::strlen(names[i]);
            if (found[i] || std::strncmp(line, names[i], length) != 0) continue;
            const char* colon = std::strchr(line + length, ':');
            if (!colon) continue;
            values[i] = std::strtoul(colon + 1, nullptr, 0);
            found[i] = true;
        }
    }
    std::fclose(file);
    if (!found[0] || !found[3]) return 0;
    // Architecture 8 and later read 0xF in the register ("defined by the ID registers").
    const unsigned long architecture = found[2] && values[2] < 8 ? values[2] : 0xF;
    return static_cast<uint32_t>((values[0] & 0xFF) << 24 |
                                 ((found[1] ? values[1] : 0) & 0xF) << 20 | architecture << 16 |
                                 (values[3] & 0xFFF) << 4 | ((found[4] ? values[4] : 0) & 0xF));
}

}  // namespace

uint32_t arm64_main_id()
{
    char text[64];
    if (read_first_line("/sys/devices/system/cpu/cpu0/regs/identification/midr_el1", text,
                        sizeof text)) {
        const unsigned long long value = std::strtoull(text, nullptr, 16);
        if (value != 0) return static_cast<uint32_t>(value);
    }
    if (const uint32_t value = main_id_from_cpuinfo()) return value;
    if (getauxval(AT_HWCAP) & hwcap_cpuid) {
        uint64_t value;
        asm volatile("mrs %0, midr_el1" : "=r"(value));
        return static_cast<uint32_t>(value);
    }
    return 0;
}

uint32_t arm64_hardware_capabilities()
{
    return static_cast<uint32_t>(getauxval(AT_HWCAP));
}

uint32_t arm64_cpufreq_max_khz()
{
    char text[64];
    if (!read_first_line("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", text,
                         sizeof text))
        return 0;
    const unsigned long value = std::strtoul(text, nullptr, 10);
    return value <= 0xFFFFFFFFul ? static_cast<uint32_t>(value) : 0;
}

uint64_t arm64_timer_count()
{
    uint64_t count;
    asm volatile("isb\n\tmrs %0, cntvct_el0" : "=r"(count) : : "memory");
    return count;
}

uint64_t arm64_timer_frequency()
{
    uint64_t frequency;
    asm volatile("mrs %0, cntfrq_el0" : "=r"(frequency));
    return frequency;
}

#else

uint32_t arm64_main_id()
{
    return 0;
}
uint32_t arm64_hardware_capabilities()
{
    return 0;
}
uint32_t arm64_cpufreq_max_khz()
{
    return 0;
}
uint64_t arm64_timer_count()
{
    return 0;
}
uint64_t arm64_timer_frequency()
{
    return 0;
}

#endif

}  // namespace whetstone
