/*
 * Times one stretch of code per thread: timer_stop divides the counter ticks since timer_start by
 * the counter's frequency. The next timer_stop overwrites elapsed_seconds, so run_loops records it
 * after each loop.
 */
#include "loops.h"
#include "platform/platform_calls.h"

namespace whetstone {

thread_local int64_t start_count;
thread_local double elapsed_seconds;

void timer_start()
{
    LARGE_INTEGER count;
    platform().QueryPerformanceCounter(&count);
    start_count = count.QuadPart;
}

void timer_stop()
{
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    platform().QueryPerformanceCounter(&count);
    platform().QueryPerformanceFrequency(&frequency);
    elapsed_seconds =
        static_cast<double>(count.QuadPart - start_count) / static_cast<double>(frequency.QuadPart);
}

}  // namespace whetstone
