#include "platform/platform.h"

namespace whetstone {

void prepare_floating_point()
{
#if defined(__i386__) && !defined(__SSE2_MATH__)
    // Precision control (bits 8 and 9) to 53 bits, rounding control (bits 10
    // and 11) to nearest; the exception masks stay as the runtime set them.
    uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control));
    control = static_cast<uint16_t>((control & ~0x0F00u) | 0x0200u);
    asm volatile("fldcw %0" : : "m"(control));
#endif
}

}  // namespace whetstone
