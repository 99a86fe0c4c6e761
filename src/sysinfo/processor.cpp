#include "sysinfo.h"
#include "clock.h"
#include "loops/barrier.h"
#include "loops/loops.h"
#include "platform/platform.h"
#include "platform/windows_api.h"

#include <cstdio>
#include <cstring>

char cpu_line[200];
char cpu_vendor[13];
uint32_t model_code;
uint32_t features_code;
uint32_t cpu_mhz;
uint32_t tsc_start;
uint32_t tsc_end;

void estimate_cpu_mhz()
{
    uint32_t best = 0;
    for (int trial = 0; trial < 10; ++trial) {
        timer_start();
        tsc_start = rdtsc_low();
        int32_t rounds = 0;
        do {
            if (++rounds > clock_trial_round_limit) {
                cpu_mhz = best;
                return;
            }
            for (int32_t countdown = 1000; countdown > 0; --countdown) keep_in_register(countdown);
            tsc_end = rdtsc_low();
            timer_stop();
        } while (!(elapsed_seconds >= 0.01));
        const uint32_t ticks = tsc_end - tsc_start;  // modulo 2^32
        const double megahertz = ticks * 0.000001 / elapsed_seconds + 0.5;
        const uint32_t figure = megahertz < 4294967296.0 ? static_cast<uint32_t>(megahertz) : 0;
        if (figure > best) best = figure;
    }
    cpu_mhz = best;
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

// What the ARM64 clock figure rests on, printed after it.
const char* clock_source = "";

// The generic timer as the clock of additions_mhz.
uint64_t timer_frequency;
uint64_t trial_start;
void start_generic_timer()
{
    trial_start = arm64_timer_count();
}
double generic_timer_seconds()
{
    // Through signed integers: on 32-bit x86 an unsigned 64-bit conversion
    // would take x87 arithmetic.
    return static_cast<double>(static_cast<int64_t>(arm64_timer_count() - trial_start)) /
           static_cast<double>(static_cast<int64_t>(timer_frequency));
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
void estimate_arm64_mhz()
{
    cpu_mhz = 0;
    clock_source = "";
    const uint32_t max_khz = arm64_cpufreq_max_khz();
    if (max_khz > 0) {
        cpu_mhz = (max_khz + 500) / 1000;
        clock_source = " (cpufreq maximum)";
        return;
    }
    timer_frequency = arm64_timer_frequency();
    if (timer_frequency == 0) return;
    const uint32_t best = additions_mhz(start_generic_timer, generic_timer_seconds);
    cpu_mhz = best;
    if (best > 0) clock_source = " (timed additions)";
}

// " CPU <implementer>, Features Code <HWCAP>, Model Code <MIDR>, <clock> MHz (<source>)".
void describe_arm64_processor()
{
    model_code = arm64_main_id();
    features_code = arm64_hardware_capabilities();
    const uint32_t implementer = model_code >> 24;
    if (model_code == 0) {
        std::strcpy(cpu_vendor, "Unknown");
    } else {
        const char* name = arm64_implementer_name(implementer);
        if (name)
            std::snprintf(cpu_vendor, sizeof cpu_vendor, "%s", name);
        else
            std::snprintf(cpu_vendor, sizeof cpu_vendor, "Unknown 0x%2.2X",
                          static_cast<unsigned>(implementer));
    }
    estimate_arm64_mhz();
    std::snprintf(cpu_line, sizeof cpu_line,
                  " CPU %s, Features Code %8.8X, Model Code %8.8X, %u MHz%s", cpu_vendor,
                  static_cast<unsigned>(features_code), static_cast<unsigned>(model_code),
                  static_cast<unsigned>(cpu_mhz), clock_source);
}

void describe_processor()
{
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    GetSystemInfo(&info);
    if (info.u.s.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64) {
        describe_arm64_processor();
        return;
    }
    if (info.dwProcessorType == PROCESSOR_INTEL_386) {
        std::strcpy(cpu_line, " CPU Type 80386");
        return;
    }
    if (info.dwProcessorType == PROCESSOR_INTEL_486) {
        std::strcpy(cpu_line, " CPU Type 80486");
        return;
    }

    uint32_t regs[4];
    cpuid(0, regs);
    std::memcpy(cpu_vendor, &regs[1], 4);      // EBX
    std::memcpy(cpu_vendor + 4, &regs[3], 4);  // EDX
    std::memcpy(cpu_vendor + 8, &regs[2], 4);  // ECX
    cpu_vendor[12] = '\0';
    cpuid(1, regs);
    model_code = regs[0];
    features_code = regs[3];
    estimate_cpu_mhz();
    std::snprintf(cpu_line, sizeof cpu_line,
                  " CPU %s, Features Code %8.8X, Model Code %8.8X, %u MHz", cpu_vendor,
                  static_cast<unsigned>(features_code), static_cast<unsigned>(model_code),
                  static_cast<unsigned>(cpu_mhz));
}
