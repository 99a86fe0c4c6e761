/*
 * Fills the processor fields of a SystemDescription and formats its processor line.
 * describe_processor picks one of three paths from GetSystemInfo: 64-bit ARM, an 80386 or 80486
 * named by type alone, or CPUID for the rest. The ARM and CPUID paths store vendor and codes, then
 * estimate the clock, and call write_cpu_line last, because it reads all of these back from the
 * record.
 */
#include "sysinfo.h"
#include "clock.h"
#include "loops/barrier.h"
#include "loops/loops.h"
#include "platform/platform_calls.h"

#include <cstdio>
#include <cstring>

namespace whetstone {

// Counts time-stamp ticks against the interval timer in ten trials of at least 0.01 seconds and
// keeps the largest figure. tsc_start and tsc_end are left holding the readings of the last trial.
void estimate_cpu_mhz(SystemDescription& system)
{
    uint32_t best = 0;
    for (int trial = 0; trial < 10; ++trial) {
        timer_start();
        system.tsc_start = platform().rdtsc_low();
        int32_t rounds = 0;
        do {
            // A stalled timer ends the whole estimate, not just this trial; the best earlier
            // figure stands, or 0 if the first trial stalls.
            if (++rounds > clock_trial_round_limit) {
                system.cpu_mhz = best;
                return;
            }
            for (int32_t countdown = 1000; countdown > 0; --countdown) keep_in_register(countdown);
            // Read in each round just before the timer, so that the last tick reading and
            // elapsed_seconds describe the same stretch of work.
            system.tsc_end = platform().rdtsc_low();
            timer_stop();
        } while (!(elapsed_seconds >= 0.01));
        // Unsigned subtraction stays right across one wrap of the low half: from 0xFFFFFFF0 to
        // 0x10 is 0x20, 32 ticks.
        const uint32_t ticks = system.tsc_end - system.tsc_start;  // modulo 2^32
        // 30,000,000 ticks in 0.01 seconds give 3000.5, cut to 3000 below; the added half turns
        // the cut into rounding.
        const double megahertz = ticks * 0.000001 / elapsed_seconds + 0.5;
        // Converting a double beyond the range of uint32_t is undefined, so such a figure becomes
        // 0 and cannot win.
        const uint32_t figure = megahertz < 4294967296.0 ? static_cast<uint32_t>(megahertz) : 0;
        if (figure > best) best = figure;
    }
    system.cpu_mhz = best;
}

namespace {

// Implementer codes of MIDR_EL1 (bits 31 to 24) and their names.
struct Implementer {
    uint32_t code;
    const char* name;
};
const Implementer implementers[] = {
    {0x41, "ARM"},       {0x42, "Broadcom"},  {0x43, "Cavium"},   {0x44, "DEC"},
    {0x46, "Fujitsu"},   {0x48, "HiSilicon"}, {0x49, "Infineon"}, {0x4D, "Freescale"},
    {0x4E, "NVIDIA"},    {0x50, "APM"},       {0x51, "Qualcomm"}, {0x53, "Samsung"},
    {0x56, "Marvell"},   {0x61, "Apple"},     {0x66, "Faraday"},  {0x69, "Intel"},
    {0x6D, "Microsoft"}, {0x70, "Phytium"},   {0xC0, "Ampere"},
};

// The generic timer as the clock of additions_mhz.
struct GenericTimer {
    // Counts per second. It is a divisor in generic_timer_seconds, so it must not be 0.
    uint64_t timer_frequency;
    // Rewritten by start_generic_timer at the start of each trial.
    uint64_t trial_start;
};
void start_generic_timer(void* clock)
{
    static_cast<GenericTimer*>(clock)->trial_start = platform().arm64_timer_count();
}
// Leaves trial_start alone, so additions_mhz can ask after every round; 250,000 counts at 25 MHz
// read as 0.01 seconds.
double generic_timer_seconds(void* clock)
{
    const GenericTimer& timer = *static_cast<GenericTimer*>(clock);
    // Through signed integers: on 32-bit x86 an unsigned 64-bit conversion
    // would take x87 arithmetic.
    return static_cast<double>(
               static_cast<int64_t>(platform().arm64_timer_count() - timer.trial_start)) /
           static_cast<double>(static_cast<int64_t>(timer.timer_frequency));
}

}  // namespace

const char* arm64_implementer_name(uint32_t implementer)
{
    for (const Implementer& known : implementers)
        if (known.code == implementer) return known.name;
    return nullptr;
}

// The clock in MHz from the frequency-scaling maximum when the kernel names
// one; otherwise from a chain of dependent additions timed with the generic
// timer, the largest of ten trials of at least 0.01 seconds each; 0 when
// there is no timer.
void estimate_arm64_mhz(SystemDescription& system)
{
    // Cleared first, so that the early return without a timer leaves a consistent "no clock"
    // answer.
    system.cpu_mhz = 0;
    system.clock_source = ClockSource::none;
    const uint32_t max_khz = platform().arm64_cpufreq_max_khz();
    if (max_khz > 0) {
        // Rounds kHz to the nearest MHz: 2,999,500 gives 3000 and 2,999,499 gives 2999.
        system.cpu_mhz = (max_khz + 500) / 1000;
        system.clock_source = ClockSource::cpufreq_maximum;
        return;
    }
    GenericTimer timer = {platform().arm64_timer_frequency(), 0};
    if (timer.timer_frequency == 0) return;
    const uint32_t best = additions_mhz(start_generic_timer, generic_timer_seconds, &timer);
    system.cpu_mhz = best;
    // A figure of 0 keeps the source at none, so a source is named only beside a real figure.
    if (best > 0) system.clock_source = ClockSource::timed_additions;
}

namespace {

// The identified form of the processor line from the record's fields.
void write_cpu_line(SystemDescription& system)
{
    CpuLine cpu;
    cpu.form = CpuLineForm::identified;
    std::snprintf(cpu.vendor, sizeof cpu.vendor, "%s", system.cpu_vendor);
    cpu.features_code = system.features_code;
    cpu.model_code = system.model_code;
    cpu.mhz = system.cpu_mhz;
    cpu.clock_source = system.clock_source;
    format_cpu_line(cpu, system.cpu_line, sizeof system.cpu_line);
}

}  // namespace

// " CPU <implementer>, Features Code <HWCAP>, Model Code <MIDR>, <clock> MHz (<source>)".
void describe_arm64_processor(SystemDescription& system)
{
    system.model_code = platform().arm64_main_id();
    system.features_code = platform().arm64_hardware_capabilities();
    // The top byte is the implementer: 0x410FD0C1 gives 0x41, "ARM".
    const uint32_t implementer = system.model_code >> 24;
    if (system.model_code == 0) {
        std::strcpy(system.cpu_vendor, "Unknown");
    } else {
        // An unlisted code is shown as a number, such as "Unknown 0x99": 12 characters, which with
        // the terminator exactly fill cpu_vendor.
        const char* name = arm64_implementer_name(implementer);
        if (name)
            std::snprintf(system.cpu_vendor, sizeof system.cpu_vendor, "%s", name);
        else
            std::snprintf(system.cpu_vendor, sizeof system.cpu_vendor, "Unknown 0x%2.2X",
                          static_cast<unsigned>(implementer));
    }
    estimate_arm64_mhz(system);
    write_cpu_line(system);
}

void describe_processor(SystemDescription& system)
{
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    platform().GetSystemInfo(&info);
    if (info.u.s.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64) {
        describe_arm64_processor(system);
        return;
    }
    // Named by type without executing CPUID, which the 80386 and many 80486s lack. The vendor,
    // code and clock fields are not written on this path.
    if (info.dwProcessorType == PROCESSOR_INTEL_386 ||
        info.dwProcessorType == PROCESSOR_INTEL_486) {
        CpuLine cpu;
        cpu.form = CpuLineForm::type;
        std::strcpy(cpu.type, info.dwProcessorType == PROCESSOR_INTEL_386 ? "80386" : "80486");
        format_cpu_line(cpu, system.cpu_line, sizeof system.cpu_line);
        return;
    }

    uint32_t regs[4];
    platform().cpuid(0, regs);
    // Leaf 0 spells the vendor in the order EBX, EDX, ECX: "Genu", "ineI", "ntel". Copying in
    // register order would scramble it.
    std::memcpy(system.cpu_vendor, &regs[1], 4);      // EBX
    std::memcpy(system.cpu_vendor + 4, &regs[3], 4);  // EDX
    std::memcpy(system.cpu_vendor + 8, &regs[2], 4);  // ECX
    system.cpu_vendor[12] = '\0';
    platform().cpuid(1, regs);
    // Leaf 1 returns the family, model and stepping signature in EAX and the feature flags in EDX.
    system.model_code = regs[0];
    system.features_code = regs[3];
    estimate_cpu_mhz(system);
    system.clock_source = system.cpu_mhz > 0 ? ClockSource::time_stamp_counter : ClockSource::none;
    write_cpu_line(system);
}

}  // namespace whetstone
