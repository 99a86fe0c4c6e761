/*
 * Reads x86 processor identification and the time-stamp counter; on other processors both
 * functions give zeros instead.
 */
#include "platform/platform.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace whetstone {

void cpuid(uint32_t leaf, uint32_t regs[4])
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax, ebx, ecx, edx;
    __cpuid(leaf, eax, ebx, ecx, edx);
    regs[0] = eax;
    regs[1] = ebx;
    regs[2] = ecx;
    regs[3] = edx;
#else
    (void)leaf;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
}

uint32_t rdtsc_low()
{
#if defined(__i386__) || defined(__x86_64__)
    // The upper half is dropped, so the value wraps past 0xFFFFFFFF to 0.
    return static_cast<uint32_t>(__rdtsc());
#else
    return 0;
#endif
}

}  // namespace whetstone
