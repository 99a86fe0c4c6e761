// Zero-cost optimisation barriers. Each is an empty asm statement that claims
// to read and change a value, so the compiler must have the value computed at
// that point and can neither fold the statements before it into a closed form
// nor move them out of their loop. No instruction is emitted.
#pragma once

#include <cstdint>

namespace whetstone {

inline void keep_in_register(int32_t& value)
{
    asm("" : "+r"(value));
}

inline void keep_in_register(double& value)
{
#if defined(__x86_64__) || defined(__SSE2_MATH__)
    asm("" : "+x"(value));
#elif defined(__i386__)
    // Double arithmetic on the x87: the top of its register stack, the one
    // register an x87 operand may name.
    asm("" : "+t"(value));
#elif defined(__aarch64__)
    asm("" : "+w"(value));
#else
    asm("" : "+m"(value));
#endif
}

// The value must be stored to its place in memory here and read back from it
// when next used: an array assignment stays a load and a store.
inline void keep_in_memory(double& value)
{
    asm("" : "+m"(value));
}

// A procedure whose call is part of what is measured: never inlined, cloned
// or given a different calling convention.
#if defined(__clang__)
#define WHET_REAL_CALL __attribute__((noinline))
#else
#define WHET_REAL_CALL __attribute__((noipa))
#endif

}  // namespace whetstone
