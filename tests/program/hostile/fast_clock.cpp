// A clock that runs fifteen times fast, so a whole run of the benchmark takes
// about a second: the program is linked with -Wl,--wrap on the platform's
// QueryPerformanceCounter and Sleep, every call of them arrives here, and this
// reads the platform's own counter and scales it, and pauses for a fifteenth
// of the time asked (the closing pause of a second lasts 67 ms), unless
// FAST_CLOCK_REAL_PAUSES is set, for a case that acts within a pause. Nothing
// else of the program changes.
#include "platform/windows_api.h"

#include <cstdlib>

extern "C" BOOL __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(LARGE_INTEGER* count);
extern "C" void __real__Z5Sleepj(DWORD milliseconds);

extern "C" BOOL __wrap__Z23QueryPerformanceCounterP13LARGE_INTEGER(LARGE_INTEGER* count)
{
    const BOOL result = __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(count);
    count->QuadPart *= 15;
    return result;
}

extern "C" void __wrap__Z5Sleepj(DWORD milliseconds)
{
    __real__Z5Sleepj(std::getenv("FAST_CLOCK_REAL_PAUSES") ? milliseconds : milliseconds / 15);
}
