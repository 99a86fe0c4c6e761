// The state of a fresh process for tests that run the driver over the
// stand-in loops: the faked platform and the loops' table. The driver's state
// is the test's own RunState.
#pragma once

#include "driver/driver.h"
#include "fakes/fake_loops.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_threads.h"
#include "loops/loops.h"

#include <cstring>

using namespace whetstone;

inline void reset_run_state()
{
    reset_fake_platform();
    fake.system.dwProcessorType = 486;  // no clock estimate to wait for
    reset_fake_threads();
    reset_fake_loops();
    std::memset(&LoopResults, 0, sizeof LoopResults);
    // This thread's loop lines as a new thread has them: shown, on standard output.
    loop_lines_printed = true;
    loop_console = nullptr;
}
