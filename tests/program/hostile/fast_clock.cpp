// A clock that runs fifteen times fast, so a whole run of the benchmark takes
// about a second: the program is linked with -Wl,--wrap on the platform's
// QueryPerformanceCounter, every call of it arrives here, and this reads the
// platform's own counter and scales it. Nothing else of the program changes.
#include "platform/windows_api.h"

extern "C" BOOL __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(LARGE_INTEGER* count);

extern "C" BOOL __wrap__Z23QueryPerformanceCounterP13LARGE_INTEGER(LARGE_INTEGER* count)
{
    const BOOL result = __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(count);
    count->QuadPart *= 15;
    return result;
}
