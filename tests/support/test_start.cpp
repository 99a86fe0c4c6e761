// Every test program starts its tests as the benchmark starts its run: with
// the floating-point unit prepared (on 32-bit x86, the x87 at 53-bit
// precision), after the C runtime's own start-up. Under emulation it says so.
#include "emulation.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace whetstone;

namespace {

class TestStart : public ::testing::Environment {
public:
    void SetUp() override
    {
        prepare_floating_point();
        if (running_emulated())
            std::printf("EMULATED (qemu-i386): N5 is checked to %d decimal places only, "
                        "every other result exactly\n",
                        n5_emulated_decimals);
    }
};

[[maybe_unused]] ::testing::Environment* const started =
    ::testing::AddGlobalTestEnvironment(new TestStart);

}  // namespace
