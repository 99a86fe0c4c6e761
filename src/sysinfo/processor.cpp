#include "sysinfo.h"
#include "../loops/barrier.h"
#include "../loops/loops.h"
#include "../platform/platform.h"
#include "../platform/windows_api.h"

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

void describe_processor()
{
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    GetSystemInfo(&info);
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
    std::snprintf(cpu_line, sizeof cpu_line, " CPU %s, Features Code %8.8X, Model Code %8.8X, %u MHz",
                  cpu_vendor, static_cast<unsigned>(features_code), static_cast<unsigned>(model_code),
                  static_cast<unsigned>(cpu_mhz));
}
