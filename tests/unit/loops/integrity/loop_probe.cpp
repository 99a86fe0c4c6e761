// Probe of the eight loops as the core library builds them.
//
//   loop_probe results         runs run_loops(1, 100, 1) and compares the eight
//                              result values, bit for bit, with the values this
//                              machine's default build gives; prints them.
//   loop_probe count PASSES    runs run_loops(PASSES, 100, 1) under
//                              valgrind --tool=callgrind --collect-atstart=no:
//                              each timed interval is collected on its own and
//                              dumped under the name of its loop (N1 .. N8).
//
// The performance counter is this file's stand-in, installed in place of the
// platform's: timer_start switches instruction collection on, timer_stop
// switches it off and dumps the interval. The stand-ins keep the calls' names
// (in a namespace of their own), which the instruction counts leave out.
#include "emulation.h"
#include "loops/loops.h"
#include "platform/platform.h"
#include "platform/platform_calls.h"
#include "platform/windows_api.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// Without valgrind's header (a cross build) only the result check is useful.
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace whetstone;

namespace {

int64_t counter;
int counter_reads;

// Bit patterns of LoopResults.result[1..8] after run_loops(1, 100, 1).
const uint64_t expected_results[9] = {
    0,
    0xBFF1FBD5222305EFull,  // N1 -1.12398255667391900
    0xBFF1F32ECB795086ull,  // N2 -1.12187079889284425
    0x3FF0000000000000ull,  // N3 1.0
    0x4028000000000000ull,  // N4 12.0
    0x3FDFF018E4FF0181ull,  // N5 0.49902937281515142
    0x3FEFFFFFBEFD3F01ull,  // N6 0.99999987890802811
    0x4008000000000000ull,  // N7 3.0
    0x3FE80834921C559Full,  // N8 0.75100163018457866
};

uint64_t bits_of(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

int check_results()
{
    run_loops(1, 100, 1);
    int wrong = 0;
    for (int n = 1; n <= 8; ++n) {
        const uint64_t bits = bits_of(LoopResults.result[n]);
        double expected;
        std::memcpy(&expected, &expected_results[n], sizeof expected);
        const bool emulated_n5 = n == 5 && running_emulated();
        const bool same = emulated_n5 ? n5_close_enough(LoopResults.result[n], expected)
                                      : bits == expected_results[n];
        std::printf("N%d %016" PRIX64 " %s%s\n", n, bits, same ? "ok" : "WRONG",
                    emulated_n5 ? " (EMULATED: checked to 10 decimal places)" : "");
        if (!same) {
            std::printf("   expected %016" PRIX64 "\n", expected_results[n]);
            ++wrong;
        }
    }
    return wrong == 0 ? 0 : 1;
}

BOOL WHET_STDCALL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    // Odd readings start an interval, even ones end it.
    ++counter_reads;
    if (counter_reads % 2 == 1) {
        CALLGRIND_TOGGLE_COLLECT;
    } else {
        CALLGRIND_TOGGLE_COLLECT;
        char name[16];
        std::snprintf(name, sizeof name, "N%d", counter_reads / 2);
        CALLGRIND_DUMP_STATS_AT(name);
    }
    count->QuadPart = ++counter;
    return 1;
}

BOOL WHET_STDCALL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 1000;
    return 1;
}

// The machine's calls but for the counter, set before the program starts:
// nothing of it runs in main (a copy there may take instructions that
// callgrind cannot run).
const PlatformCalls probe_platform = {
    QueryPerformanceCounter,
    QueryPerformanceFrequency,
    ::GetVersionExA,
    ::GlobalMemoryStatus,
    ::GetModuleHandleA,
    ::GetProcAddress,
    ::GetSystemInfo,
    ::Sleep,
    cpuid,
    rdtsc_low,
    arm64_main_id,
    arm64_hardware_capabilities,
    arm64_cpufreq_max_khz,
    arm64_timer_count,
    arm64_timer_frequency,
    usable_cpus,
    pin_current_thread,
    cpu_error_text,
    read_own_cpu,
};

}  // namespace

int main(int argc, char** argv)
{
    prepare_floating_point();
    install_platform(probe_platform);
    if (argc == 2 && std::strcmp(argv[1], "results") == 0) return check_results();
    if (argc == 3 && std::strcmp(argv[1], "count") == 0) {
        const int32_t passes = static_cast<int32_t>(std::atoi(argv[2]));
        if (passes < 1) return 2;
        run_loops(passes, 100, 1);
        return 0;
    }
    std::fprintf(stderr, "usage: loop_probe results | loop_probe count PASSES\n");
    return 2;
}
