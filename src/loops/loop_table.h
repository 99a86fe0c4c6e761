// What each of the eight loops is, in one table: its heading in the results
// table and the report, what its rate counts, and the operations one
// iteration of it counts. The loops record themselves with it, and every
// writer and stand-in reads it.
#pragma once

#include <cstdint>

namespace whetstone {

// What a loop's rate counts: floating-point operations or other operations.
enum class RateKind : int32_t { mflops = 1, mops = 2 };

// "MFLOPS" or "MOPS".
constexpr const char* rate_unit(RateKind kind)
{
    return kind == RateKind::mflops ? "MFLOPS" : "MOPS";
}

struct LoopInfo {
    const char* heading;  // 17 characters, as the results table shows it
    RateKind rate_kind;
    double ops_per_iteration;
};

// By loop number, 1 to 8; entry 0 is unused.
inline constexpr LoopInfo loop_info[9] = {
    {"", RateKind::mflops, 0},
    {"N1 floating point", RateKind::mflops, 16},
    {"N2 floating point", RateKind::mflops, 96},
    {"N3 if then else  ", RateKind::mops, 3},
    {"N4 fixed point   ", RateKind::mops, 15},
    {"N5 sin,cos etc.  ", RateKind::mops, 26},
    {"N6 floating point", RateKind::mflops, 6},
    {"N7 assignments   ", RateKind::mops, 3},
    {"N8 exp,sqrt etc. ", RateKind::mops, 4},
};

}  // namespace whetstone
