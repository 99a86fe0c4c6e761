#include "platform/platform.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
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
    // The compiler's own built-in: <x86intrin.h>, which declares __rdtsc,
    // brings every vector extension's header and costs more to compile than
    // the rest of the platform layer's x86 part.
    return static_cast<uint32_t>(__builtin_ia32_rdtsc());
#else
    return 0;
#endif
}

}  // namespace whetstone
