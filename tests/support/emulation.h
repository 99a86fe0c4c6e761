// Whether this test program runs under user-mode emulation of a 32-bit x86
// processor (qemu-i386), as tests/cross/setup_host.sh tells it with the
// environment variable WHETSTONE_EMULATED=1. The emulator computes the x87's
// sine and cosine from the C library's double functions rather than to the
// hardware's 64-bit significand, so N5 differs from the hardware's value in
// its last digits: there N5 is checked only to `n5_emulated_decimals` decimal
// places. Every other result stays exact.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>

inline bool running_emulated()
{
    const char* value = std::getenv("WHETSTONE_EMULATED");
    return value && std::strcmp(value, "1") == 0;
}

const int n5_emulated_decimals = 10;

// Within half a unit of the last decimal checked.
inline bool n5_close_enough(double value, double expected)
{
    return std::fabs(value - expected) < 0.5 * std::pow(10.0, -n5_emulated_decimals);
}
