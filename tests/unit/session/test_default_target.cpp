// The standard run's target time and the verdict's 10 s rule, held by a test
// that sets nothing: a program of its own, so that no other test's run can
// have changed the driver's state first.
#include "driver/driver.h"
#include "fakes/fake_loops.h"
#include "fakes/fake_platform.h"
#include "session/run.h"
#include "session/verdict.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace whetstone;

namespace {

// Nothing here sets the target time: the standard run scales its pass count
// to 10 seconds, and a run of exactly that target is valid while a shorter
// one is not. Changing the standard target fails this test.
TEST(DefaultTargetTime, TheStandardRunAndTheVerdictBothHoldTenSeconds)
{
    RunState run;
    EXPECT_EQ(run.target_seconds, 10.0);
    reset_fake_platform();
    reset_fake_loops();
    fake_loops.seconds[0] = 0.25;  // the first attempt, of 1 pass, ends calibration
    testing::internal::CaptureStdout();
    calibrate(run);
    final_pass_count(run);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.passes, 40);  // 10 s / 0.25 s

    VerdictFacts standard;
    standard.target_seconds = run.target_seconds;
    EXPECT_TRUE(judge_run(standard).valid);
    VerdictFacts shorter;
    shorter.target_seconds = std::nextafter(run.target_seconds, 0.0);
    EXPECT_FALSE(judge_run(shorter).valid);
    EXPECT_TRUE(judge_run(VerdictFacts{}).valid);
    // A run with options asks for the same target unless --seconds says otherwise.
    EXPECT_EQ(RunOptions{}.seconds, 10.0);
}

}  // namespace
