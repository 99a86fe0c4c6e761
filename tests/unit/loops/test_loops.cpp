// The interval timer, record_loop and the eight loops, with the performance
// counter faked so that every interval lasts as long as the test says.
#include "fakes/fake_platform.h"
#include "loops/loops.h"
#include "test_support.h"

#include <algorithm>

using namespace whetstone;

namespace {

class Loops : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_fake_platform();
        std::memset(&LoopResults, 0, sizeof LoopResults);
    }

    // Every interval from timer_start to the next timer_stop lasts `seconds`.
    void every_interval_lasts(double seconds)
    {
        fake.frequency = 1000000;
        fake.counter_step = static_cast<int64_t>(seconds * 1000000);
    }
};

TEST_F(Loops, TimerMeasuresFromTheOneStartCount)
{
    fake.frequency = 4;
    fake.counter = 100;
    fake.counter_step = 2;
    timer_start();
    timer_stop();
    EXPECT_EQ(elapsed_seconds, 0.5);
    timer_stop();  // still measured from the same start
    EXPECT_EQ(elapsed_seconds, 1.0);
}

TEST_F(Loops, RecordLoopPrintsTheRateKindsInTheirColumns)
{
    struct {
        int rate_kind;
        const char* line;
        bool sets_mflops;
    } cases[] = {
        // heading, space, result in 24, four spaces, then the MFLOPS or MOPS form
        {1,
         "N1 floating point "
         "    -1.12398255667391900"
         "    "
         " "
         "    0.192"
         "          "
         "    0.100\n",
         true},
        {2,
         "N1 floating point "
         "    -1.12398255667391900"
         "    "
         "           "
         "    0.192"
         "    0.100\n",
         false},
        {3,
         "N1 floating point "
         "    -1.12398255667391900"
         "    "
         "           "
         "    0.192"
         "    0.100\n",
         false},
    };
    for (const auto& c : cases) {
        std::memset(&LoopResults, 0, sizeof LoopResults);
        record_loop("N1 floating point", 19200.0f, static_cast<RateKind>(c.rate_kind),
                    from_bits(0xBFF1FBD5222305EF), 0.1, 1, 1);
        testing::internal::CaptureStdout();
        record_loop("N1 floating point", 19200.0f, static_cast<RateKind>(c.rate_kind), 5.0, 0.1, 0,
                    1);
        const std::string line = testing::internal::GetCapturedStdout();
        EXPECT_EQ(line, c.line) << c.rate_kind;
        EXPECT_EQ(line.size(), 76u);  // 75 characters and the newline
        EXPECT_DOUBLE_EQ(c.sets_mflops ? LoopResults.mflops[1] : LoopResults.mops[1], 0.192);
        EXPECT_EQ(c.sets_mflops ? LoopResults.mops[1] : LoopResults.mflops[1], 0.0);
    }
}

TEST_F(Loops, ZeroSecondsGivesZeroSpeedWithoutDividing)
{
    testing::internal::CaptureStdout();
    record_loop("N6 floating point", 539400.0f, RateKind::mflops, 1.0, 0.0, 0, 6);
    record_loop("N7 assignments   ", 184800.0f, RateKind::mops, 3.0, -1.0, 0, 7);
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_EQ(LoopResults.mflops[6], 0.0);
    EXPECT_EQ(LoopResults.mops[7], 0.0);
    EXPECT_NE(lines.find("         0.000              0.000\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("               0.000   -1.000\n"), std::string::npos) << lines;
}

TEST_F(Loops, OnlyCalibrationAttemptOneKeepsTheResultAndNothingIsPrintedDuringCalibration)
{
    testing::internal::CaptureStdout();
    record_loop("N4 fixed point   ", 315000.0f, RateKind::mops, 12.0, 0.25, 1, 4);
    record_loop("N4 fixed point   ", 315000.0f, RateKind::mops, 99.0, 0.5, 2, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(LoopResults.result[4], 12.0);
    EXPECT_EQ(LoopResults.mops[4], 0.0);  // no speed during calibration
    EXPECT_EQ(LoopResults.seconds[4], 0.5);
    EXPECT_STREQ(LoopResults.heading[4], "N4 fixed point   ");

    testing::internal::CaptureStdout();
    record_loop("N4 fixed point   ", 315000.0f, RateKind::mops, 77.0, 1.0, 0, 4);
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(LoopResults.result[4], 12.0);
    EXPECT_EQ(line.substr(0, 42), "N4 fixed point        12.00000000000000000");  // the kept value
    EXPECT_EQ(LoopResults.check_sum, 12.0 + 99.0 + 77.0);
    EXPECT_EQ(LoopResults.total_seconds, 0.25 + 0.5 + 1.0);
}

// The eight results, bit for bit, after one, two and three passes at pass
// scale 100, as tests/expected/recompute.py computes them without the
// program's code (N5 and N8 on the x87 by a program of its own). From the
// second pass on N1, N2 and N5 run with factor = 1 - factor, and from the
// third with the double just below 0.49999975, so these values catch a
// factor that is not reset between passes, or reset wrongly.
std::string hex_bits(uint64_t bits)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(bits));
    return text;
}

struct PassCase {
    int32_t passes;
    uint64_t bits[8];
};
const PassCase pass_cases[] = {
    {1,
     {0xBFF1FBD5222305EF, 0xBFF1F32ECB795086, 0x3FF0000000000000, 0x4028000000000000,
      0x3FDFF018E4FF0181, 0x3FEFFFFFBEFD3F01, 0x4008000000000000, 0x3FE80834921C559F}},
    {2,
     {0xBFF2222224A24FFA, 0xBFF2222219893B28, 0x3FF0000000000000, 0x4028000000000000,
      0x3FE000001FC42238, 0x3FEFFFFFB9A17B30, 0x4008000000000000, 0x3FE810622EADFB92}},
    {3,
     {0xBFF1FBD52110F2B5, 0xBFF1F32ECA207C9C, 0x3FF0000000000000, 0x4028000000000000,
      0x3FDFF018E4867CAD, 0x3FEFFFFFB445B75F, 0x4008000000000000, 0x3FE81888D84F2B0B}},
};

TEST_F(Loops, ResultsAreExactToTheLastBitAfterOneTwoAndThreePasses)
{
    for (const PassCase& c : pass_cases) {
        // Calibration attempt 1 keeps the results of exactly this call.
        run_loops(c.passes, 100, 1);
        double sum = 0;
        for (int n = 1; n <= 8; ++n) {
            if (n == 5 && running_emulated()) {
                EXPECT_TRUE(n5_close_enough(LoopResults.result[5], from_bits(c.bits[4])))
                    << "EMULATED: loop 5 after " << c.passes << " passes: " << std::hexfloat
                    << LoopResults.result[5];
            } else {
                EXPECT_EQ(hex_bits(to_bits(LoopResults.result[n])), hex_bits(c.bits[n - 1]))
                    << "loop " << n << " after " << c.passes << " passes";
            }
            sum += LoopResults.result[n];
        }
        EXPECT_EQ(LoopResults.check_sum, sum) << c.passes << " passes";
    }
}

TEST_F(Loops, CorrectlyRoundedTextsOfTheFirstAttempt)
{
    run_loops(1, 100, 1);
    const char* expected[9] = {nullptr,
                               "-1.12398255667391900",
                               "-1.12187079889284425",
                               "1.00000000000000000",
                               "12.00000000000000000",
                               "0.49902937281515142",
                               "0.99999987890802811",
                               "3.00000000000000000",
                               "0.75100163018457866"};
    for (int n = 1; n <= 8; ++n) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17f", LoopResults.result[n]);
        // Under emulation N5 is checked to its stated decimals by the test above.
        if (n == 5 && running_emulated()) continue;
        EXPECT_STREQ(text, expected[n]) << "loop " << n;
    }
}

TEST_F(Loops, OperationCountsAndTimesOfEachLoop)
{
    every_interval_lasts(1.0);
    testing::internal::CaptureStdout();
    run_loops(1, 100, 0);
    const std::string lines = testing::internal::GetCapturedStdout();
    // With every loop timed at one second, a speed is its count in millions.
    const double counted[9] = {0, 19200, 134400, 103500, 315000, 83200, 539400, 184800, 37200};
    const bool in_mflops[9] = {false, true, true, false, false, false, true, false, false};
    for (int n = 1; n <= 8; ++n) {
        const double expected_seconds = n == 1 ? 0.1 : 1.0;  // N1 reports a tenth of its time
        EXPECT_EQ(LoopResults.seconds[n], expected_seconds) << n;
        const double speed = in_mflops[n] ? LoopResults.mflops[n] : LoopResults.mops[n];
        EXPECT_DOUBLE_EQ(speed * expected_seconds * 1e6, counted[n]) << "loop " << n;
    }
    EXPECT_DOUBLE_EQ(LoopResults.total_seconds, 7.1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 8);
}

TEST_F(Loops, HalfSecondOfN1IsRecordedAsATwentieth)
{
    every_interval_lasts(0.5);
    run_loops(1, 100, 2);
    EXPECT_EQ(LoopResults.seconds[1], 0.05);
    EXPECT_EQ(LoopResults.seconds[2], 0.5);
    EXPECT_DOUBLE_EQ(LoopResults.total_seconds, 0.05 + 7 * 0.5);
}

TEST_F(Loops, OperationCountsAreHandedOverInSinglePrecision)
{
    // N6 at pass scale 1 and 12501 passes counts 67430394 operations, which
    // single precision holds as 67430392.
    every_interval_lasts(1.0);
    testing::internal::CaptureStdout();
    run_loops(12501, 1, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LoopResults.mflops[6], 67430392.0 / 1e6);
}

TEST_F(Loops, SmallestPassScaleAndNoPassesAtAll)
{
    run_loops(1, 1, 1);
    EXPECT_EQ(LoopResults.result[3], 0.0);  // 345 iterations: odd
    EXPECT_EQ(LoopResults.result[7], 3.0);

    std::memset(&LoopResults, 0, sizeof LoopResults);
    run_loops(0, 100, 1);
    const double initial[9] = {0, -1.0, -1.0, 1.0, 0.0, 0.5, 1.0, 3.0, 0.75};
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(LoopResults.result[n], initial[n]) << "loop " << n;
}

TEST_F(Loops, ResultsDependOnlyOnTheCallsOwnArguments)
{
    // run_loops keeps nothing between calls: a long run in between does not
    // change what a first-attempt workload gives.
    run_loops(1, 100, 1);
    double first[9];
    std::memcpy(first, LoopResults.result, sizeof first);
    run_loops(7, 100, 2);
    run_loops(1, 100, 1);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(to_bits(LoopResults.result[n]), to_bits(first[n])) << n;
}

}  // namespace
