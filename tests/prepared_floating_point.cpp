// Every test program starts its tests as the benchmark starts its run: with
// the floating-point unit prepared (on 32-bit x86, the x87 at 53-bit
// precision), after the C runtime's own start-up.
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

class PreparedFloatingPoint : public ::testing::Environment {
public:
    void SetUp() override { prepare_floating_point(); }
};

[[maybe_unused]] ::testing::Environment* const prepared =
    ::testing::AddGlobalTestEnvironment(new PreparedFloatingPoint);

}  // namespace
