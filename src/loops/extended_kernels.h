// The iterations of loops N5 and N8, whose sine, cosine, arctangent, logarithm
// and powers of two are carried at extended precision (64-bit significand)
// into the arithmetic step that consumes them, which then rounds once to
// double. On x86 the x87 unit does exactly that when its precision control
// is set to 53 bits: its function instructions deliver 64-bit significands
// whatever the precision control, and its add, subtract, multiply and divide
// round to double. Every value stays on the x87 stack across iterations.
// Other processors, and x86 builds made with WHETSTONE_PORTABLE_EXTENDED,
// take the same steps in double-double arithmetic (portable_extended.h).
#pragma once

#include "portable_extended.h"

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#define WHET_X87_AVAILABLE 1
#if !defined(WHETSTONE_PORTABLE_EXTENDED)
#define WHET_X87 1
#endif
#endif

namespace whetstone {

// Sets the x87 precision control to 53 bits and rounding to nearest; returns
// the control word to restore. Called outside the timed intervals.
inline uint16_t x87_enter_double_precision()
{
#if WHET_X87_AVAILABLE
    uint16_t saved;
    asm volatile("fnstcw %0" : "=m"(saved));
    uint16_t wanted = static_cast<uint16_t>((saved & ~0x0F00u) | 0x0200u);
    asm volatile("fldcw %0" : : "m"(wanted));
    return saved;
#else
    return 0;
#endif
}

inline void x87_leave_double_precision(uint16_t saved)
{
#if WHET_X87_AVAILABLE
    asm volatile("fldcw %0" : : "m"(saved));
#else
    (void)saved;
#endif
}

#if WHET_X87_AVAILABLE
// One pass of N5 on the x87: `count` iterations of the two angle statements.
inline void n5_iterations_x87(double& angle_a, double& angle_b, double factor, double divisor,
                              int32_t count)
{
    if (count <= 0) return;
    static const double one = 1.0;
    // Within each statement the sine and cosine of the angle come first: they
    // do not wait for the other angle's new value, so the processor can work
    // on them while the previous statement's arctangent is still running.
    // One instruction a line, its comment the x87 stack after it.
    // clang-format off
    asm("fldl %[b]\n\t"
        "fldl %[a]\n\t"                 // a, b
        "1:\n\t"
        "fld %%st(0)\n\t"
        "fsincos\n\t"                   // cos a, sin a, a, b
        "fxch %%st(1)\n\t"
        "fmull %[divisor]\n\t"          // divisor * sin a, cos a, a, b
        "fmulp\n\t"                     // num, a, b
        "fld %%st(1)\n\t"
        "fadd %%st(3), %%st\n\t"        // s = a + b, num, a, b
        "fcos\n\t"                      // cos s, num, a, b
        "fld %%st(2)\n\t"
        "fsub %%st(4), %%st\n\t"        // d = a - b, cos s, num, a, b
        "fcos\n\t"
        "faddp\n\t"                     // cos s + cos d, num, a, b
        "fsubl %[one]\n\t"              // den, num, a, b
        "fdivr %%st(1), %%st\n\t"       // q = num / den, num, a, b
        "fstp %%st(1)\n\t"              // q, a, b
        "fld1\n\t"
        "fpatan\n\t"                    // atan q, a, b
        "fmull %[factor]\n\t"           // new a, a, b
        "fstp %%st(1)\n\t"              // a, b
        "fld %%st(1)\n\t"
        "fsincos\n\t"                   // cos b, sin b, a, b
        "fxch %%st(1)\n\t"
        "fmull %[divisor]\n\t"
        "fmulp\n\t"                     // num, a, b
        "fld %%st(1)\n\t"
        "fadd %%st(3), %%st\n\t"        // s = a + b, num, a, b
        "fcos\n\t"
        "fld %%st(2)\n\t"
        "fsub %%st(4), %%st\n\t"        // d = a - b, cos s, num, a, b
        "fcos\n\t"
        "faddp\n\t"
        "fsubl %[one]\n\t"              // den, num, a, b
        "fdivr %%st(1), %%st\n\t"       // q = num / den, num, a, b
        "fstp %%st(1)\n\t"              // q, a, b
        "fld1\n\t"
        "fpatan\n\t"
        "fmull %[factor]\n\t"           // new b, a, b
        "fstp %%st(2)\n\t"              // a, b
        "decl %[n]\n\t"
        "jnz 1b\n\t"
        "fstpl %[a]\n\t"
        "fstpl %[b]\n\t"
        : [a] "+m"(angle_a), [b] "+m"(angle_b), [n] "+r"(count)
        : [factor] "m"(factor), [divisor] "m"(divisor), [one] "m"(one)
        : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
    // clang-format on
}
#endif

// One pass of N5: `count` iterations of the two angle statements.
inline void n5_iterations(double& angle_a, double& angle_b, double factor, double divisor,
                          int32_t count)
{
#if WHET_X87
    n5_iterations_x87(angle_a, angle_b, factor, divisor, count);
#else
    n5_iterations_portable(angle_a, angle_b, factor, divisor, count);
#endif
}

#if WHET_X87_AVAILABLE
// One pass of N8 on the x87: `count` iterations of level = exp((ln(level) / factor_high) * 0.5),
// the exponential taken as 2^i * (1 + (2^f - 1)) with w = v * log2(e) split into
// its integer part i, truncated toward zero, and f = w - i.
inline void n8_iterations_x87(double& level, double factor_high, int32_t count)
{
    if (count <= 0) return;
    static const double half = 0.5;
    // One instruction a line, its comment the x87 stack after it.
    // clang-format off
    asm("fldl %[level]\n\t"             // x
        "1:\n\t"
        "fldln2\n\t"
        "fld %%st(1)\n\t"               // x, ln 2, x
        "fyl2x\n\t"                     // L = ln x, x
        "fdivl %[factor_high]\n\t"      // v, x
        "fmull %[half]\n\t"             // v * 0.5, x
        "fldl2e\n\t"
        "fmulp\n\t"                     // w, x
        "fld1\n\t"
        "fld %%st(1)\n\t"               // w, 1, w, x
        "fprem\n\t"                     // f = w - trunc(w), 1, w, x
        "fstp %%st(1)\n\t"              // f, w, x
        "fld %%st(1)\n\t"
        "fsub %%st(1), %%st\n\t"        // i = w - f, f, w, x
        "fstp %%st(2)\n\t"              // f, i, x
        "f2xm1\n\t"                     // 2^f - 1, i, x
        "fld1\n\t"
        "faddp\n\t"                     // h, i, x
        "fscale\n\t"                    // h * 2^i, i, x
        "fstp %%st(2)\n\t"              // i, new x
        "fstp %%st(0)\n\t"              // new x
        "decl %[n]\n\t"
        "jnz 1b\n\t"
        "fstpl %[level]\n\t"
        : [level] "+m"(level), [n] "+r"(count)
        : [factor_high] "m"(factor_high), [half] "m"(half)
        : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
    // clang-format on
}
#endif

// One pass of N8: `count` iterations of level = exp((ln(level) / factor_high) * 0.5).
inline void n8_iterations(double& level, double factor_high, int32_t count)
{
#if WHET_X87
    n8_iterations_x87(level, factor_high, count);
#else
    n8_iterations_portable(level, factor_high, count);
#endif
}

}  // namespace whetstone
