// The run sequence and calibration, with the loops replaced by a stand-in that
// takes scripted times and the platform faked.
#include "driver/driver.h"
#include "fakes/fake_loops.h"
#include "fakes/fake_platform.h"
#include "fakes/fresh_run.h"
#include "loops/loops.h"
#include "test_support.h"

#include <vector>

using namespace whetstone;

namespace {

class Driver : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        fresh_run();
    }

    // Needed before every further run within one test: the call count, the recorded arguments and
    // the state would otherwise carry over from the run before.
    void fresh_run()
    {
        reset_run_state();
        state = RunState{};
    }

    // Sets the time that each call of the loops will report, in call order. It overwrites only as
    // many entries as it is given, so it belongs after fresh_run().
    void script(const std::vector<double>& seconds)
    {
        for (size_t k = 0; k < seconds.size(); ++k) fake_loops.seconds[k] = seconds[k];
    }

    // The order matters: the final count is scaled from the count and time of the last calibration
    // attempt. The returned text holds the attempt lines only, as scaling prints nothing.
    std::string calibrate_and_scale()
    {
        testing::internal::CaptureStdout();
        calibrate(state);
        final_pass_count(state);
        return testing::internal::GetCapturedStdout();
    }

    RunState state;
};

// Spells out the expected layout here, so that a changed column width or line break in the driver
// shows up as a difference.
std::string mwips_line(double rating, double seconds)
{
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%39.3f%19.3f\n\n", rating, seconds);
    return std::string("\nMWIPS            ") + numbers;
}

// Takes both values as text, so each test states the rounded digits it expects instead of
// computing them.
std::string attempt_line(const char* seconds, const char* count)
{
    char line[128];
    std::snprintf(line, sizeof line, "%11s Seconds %10s   Passes (x 100)\n", seconds, count);
    return line;
}

// Attempts run 1, 5, 25, ... passes until one takes more than 0.2 s or ten are done. The last
// count is then scaled by 10 s over its time and truncated: 1 * 10 / 0.25 = 40, 25 * 10 / 0.9 =
// 277, 5 * 10 / 0.3 = 166. With a time of zero there is nothing to divide by, and the count is 5
// to the 10th power, 9765625.
TEST_F(Driver, CalibrationStopsAboveAFifthOfASecondAndScalesToTenSeconds)
{
    const struct {
        std::vector<double> seconds;
        int attempts;
        int32_t final_passes;
    } cases[] = {
        {{0.25}, 1, 40},
        {{0.05, 0.19, 0.9}, 3, 277},
        {{0.2, 0.3}, 2, 166},  // exactly 0.2 does not stop
        {{20.0}, 1, 1},        // 0.5 truncated to 0, raised to 1
        {std::vector<double>(10, 0.0), 10, 9765625},
        {std::vector<double>(10, 1e-9), 10, 1},  // quotient beyond 32 bits
    };
    for (const auto& c : cases) {
        fresh_run();
        script(c.seconds);
        const std::string console = calibrate_and_scale();
        EXPECT_EQ(fake_loops.calls, c.attempts);
        EXPECT_EQ(state.passes, c.final_passes);
        // Follows the expected count through the attempts, five times as many passes each time,
        // while the scale and the attempt number, counted from 1, are checked beside it.
        int32_t count = 1;
        for (int k = 0; k < c.attempts; ++k) {
            EXPECT_EQ(fake_loops.passes[k], count);
            EXPECT_EQ(fake_loops.pass_scale[k], 100);
            EXPECT_EQ(fake_loops.calibration_attempt[k], k + 1);
            count *= 5;
        }
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), c.attempts) << console;
    }
}

// The count shown is the one the attempt ran with, not the one raised for the next attempt: 0.05 s
// stands beside 1, not 5.
TEST_F(Driver, AttemptLinesShowTheTimeAndTheCountTheyRanWith)
{
    script({0.05, 0.19, 0.9});
    EXPECT_EQ(calibrate_and_scale(),
              attempt_line("0.05", "1") + attempt_line("0.19", "5") + attempt_line("0.90", "25"));
}

TEST_F(Driver, TenAttemptsOfNoTimeRunUpToNearlyTwoMillionPasses)
{
    script(std::vector<double>(10, 0.0));
    const std::string console = calibrate_and_scale();
    // The tenth attempt runs 5 to the 9th power passes. Only the end of the console text is
    // compared, since the nine lines before it do not matter here.
    const std::string last = attempt_line("0.00", "1953125");
    EXPECT_EQ(console.substr(console.size() - last.size()), last);
}

// The rating is passes * 10 / seconds, so 1000 passes in 10 s give 1000. A time of zero or below
// rates 0, not infinity or a negative speed. No loops run here: the two inputs are set directly.
TEST_F(Driver, MwipsFromTheReportedRun)
{
    const struct {
        int32_t passes;
        double seconds;
        double mwips;
    } cases[] = {
        {1000, 10.0, 1000.0}, {3422, 9.843, 3422 * 100.0 / 98.43}, {5, 0.0, 0.0}, {5, -1.0, 0.0}};
    for (const auto& c : cases) {
        state.passes = c.passes;
        LoopResults.total_seconds = c.seconds;
        compute_mwips(state);
        EXPECT_DOUBLE_EQ(state.mwips, c.mwips);
    }
}

// In std::tm, months and weekdays count from 0 and years from 1900, so month 2 is March. A day
// below 10 is padded with a space, the time fields with zeros.
TEST(RunDate, CtimeLayout)
{
    const struct {
        int wday, mon, mday, hour, min, sec, year;
        const char* text;
    } cases[] = {
        {1, 2, 5, 9, 7, 3, 2001, "Mon Mar  5 09:07:03 2001\n"},
        {6, 11, 31, 23, 59, 59, 1999, "Sat Dec 31 23:59:59 1999\n"},
        {0, 0, 1, 0, 0, 0, 2026, "Sun Jan  1 00:00:00 2026\n"},
    };
    for (const auto& c : cases) {
        std::tm local{};
        local.tm_wday = c.wday;
        local.tm_mon = c.mon;
        local.tm_mday = c.mday;
        local.tm_hour = c.hour;
        local.tm_min = c.min;
        local.tm_sec = c.sec;
        local.tm_year = c.year - 1900;
        char text[32];
        format_run_date(local, text);
        EXPECT_STREQ(text, c.text);
        // 24 characters of date and the line feed, whatever the date.
        EXPECT_EQ(std::strlen(text), 25u);
    }
}

TEST(RunDate, CapturedFromTheLocalClock)
{
    RunState state;
    // Read before the capture, so the captured time can be equal or later but not earlier.
    const std::time_t before = std::time(nullptr);
    capture_run_date(state);
    char expected[32];
    format_run_date(*std::localtime(&before), expected);
    // Equal unless the second turned between the two readings.
    if (std::strcmp(state.run_date, expected) != 0) {
        const std::time_t after = before + 1;
        format_run_date(*std::localtime(&after), expected);
    }
    EXPECT_STREQ(state.run_date, expected);
}

// The whole run, console and report, with a stand-in for the loops.
class WholeRun : public Driver {
protected:
    // Hands back the status and fills in the console text, which leaves the assertions to the
    // calling test.
    int run(std::string& console)
    {
        testing::internal::CaptureStdout();
        const int status = run_benchmark(state);
        console = testing::internal::GetCapturedStdout();
        return status;
    }
};

TEST_F(WholeRun, ConsoleAndReportInOrder)
{
    script({0.25, 10.0});
    // These values differ from the standard answers, which brings the "Non-standard result" lines
    // into the report.
    for (int n = 1; n <= 8; ++n) LoopResults.result[n] = n;
    std::string console;
    ASSERT_EQ(run(console), 0);
    EXPECT_EQ(fake_loops.calls, 2);
    EXPECT_EQ(fake_loops.passes[1], 40);
    // Attempt number 0 marks the measured run, as calibration attempts count from 1.
    EXPECT_EQ(fake_loops.calibration_attempt[1], 0);
    EXPECT_EQ(
        console,
        "\n Double Precision C/C++ Whetstone Benchmark Optimised \n\n"
        "Calibrate\n" +
            attempt_line("0.25", "1") +
            "\nUse 40  passes (x 100)\n"
            "\n Double Precision C/C++ Whetstone Benchmark Optimised\n\n"
            "\nLoop content                  Result              MFLOPS      MOPS   Seconds\n\n" +
            mwips_line(40.0, 10.0));
    EXPECT_EQ(fake.sleep_calls, 1);
    EXPECT_EQ(fake.slept_milliseconds, 1000u);

    const std::string report = read_file("Whets.txt");
    const std::string header = " ********************************************************\r\n\r\n"
                               " Whetstone Double Precision Benchmark Optimised via C/C++ ";
    ASSERT_EQ(report.substr(0, header.size()), header);
    const size_t date_end = report.find("\r\n\r\n MFLOPS");
    ASSERT_NE(date_end, std::string::npos);
    // One less than the 25 characters of the run date: its line feed is not written, and CR LF
    // follows instead.
    EXPECT_EQ(date_end - header.size(), 24u);  // the ctime text
    EXPECT_NE(report.find("\r\n\r\n Test 1 Non-standard result was "), std::string::npos);
    // Every line break is CR LF, and the report ends with its empty line.
    EXPECT_TRUE(only_crlf_line_breaks(report));
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
}

#if defined(__i386__) || defined(__x86_64__)
// Started as the C runtime leaves the x87 (MinGW's start-up sets 64-bit
// precision), the run sets 53 bits itself before the first loop and keeps it
// to the end where double arithmetic is on the x87; SSE2 builds leave the x87
// as they found it.
TEST_F(WholeRun, X87PrecisionIsDoubleFromBeforeTheFirstLoopToTheEnd)
{
#if defined(__i386__) && !defined(__SSE2_MATH__)
    const uint16_t expected = x87_double_precision;
#else
    const uint16_t expected = x87_runtime_start;
#endif
    // 0.1 s is too short to end calibration and 0.25 s ends it, so the loops are called three
    // times, the last being the measured run.
    script({0.1, 0.25, 10.0});
    const uint16_t test_setting = x87_control_word();
    set_x87_control_word(x87_runtime_start);
    std::string console;
    const int status = run(console);
    const uint16_t at_end = x87_control_word();
    // Restored before the first assertion, so that a failure cannot leave later tests with a
    // changed precision.
    set_x87_control_word(test_setting);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(fake_loops.calls, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(fake_loops.x87_control[k], expected) << "call " << k;
    EXPECT_EQ(at_end, expected);
}
#endif

TEST_F(WholeRun, ZeroCheckSumOfEitherSignIsAWrongAnswer)
{
    // Minus zero compares equal to zero and counts as wrong too, while a value as small as 1e-300
    // is accepted. The exit status stays 0 in all three cases.
    for (double check_sum : {0.0, -0.0, 1e-300}) {
        fresh_run();
        script({0.25, 10.0});
        fake_loops.check_sum = check_sum;
        std::string console;
        ASSERT_EQ(run(console), 0);
        // The message has 14 characters and must be the very last thing printed. The size is
        // tested first because substr would throw on a shorter text.
        const bool wrong =
            console.size() >= 14 && console.substr(console.size() - 14) == "Wrong answer  ";
        EXPECT_EQ(wrong, check_sum == 0) << check_sum;
    }
}

TEST_F(WholeRun, TimerThatNeverMovesRunsTheFullCountAndRatesZero)
{
    // Ten times for the calibration attempts and one for the measured run.
    script(std::vector<double>(11, 0.0));
    std::string console;
    ASSERT_EQ(run(console), 0);
    EXPECT_EQ(fake_loops.calls, 11);
    EXPECT_EQ(fake_loops.passes[10], 9765625);
    EXPECT_NE(console.find("\nUse 9765625  passes (x 100)\n"), std::string::npos);
    EXPECT_NE(console.find(mwips_line(0.0, 0.0)), std::string::npos) << console;
}

TEST_F(WholeRun, ResultsFileThatCannotBeOpenedStopsBeforeCalibration)
{
    // A directory of that name makes opening the results file fail.
    std::filesystem::create_directory("Whets.txt");
    std::string console;
    // Standard input of a test is not a console, so no key is waited for.
    EXPECT_EQ(run(console), 1);
    EXPECT_EQ(console, "\n Double Precision C/C++ Whetstone Benchmark Optimised \n\n"
                       "Cannot open results file \n\nPress any key\n");
    EXPECT_EQ(fake_loops.calls, 0);
    EXPECT_EQ(fake.sleep_calls, 0);
}

TEST_F(WholeRun, TwoRunsLeaveTwoReportsOldestFirstAndKeepEarlierBytes)
{
    // 20 characters of text, then the bytes 0x01, 0xFF and a lone CR, which does not count as a
    // finished line.
    const std::string earlier = std::string("no final line break \x01\xff\r", 23);
    write_file("Whets.txt", earlier);
    for (int run_number = 0; run_number < 2; ++run_number) {
        fresh_run();
        script({0.25, 10.0});
        std::string console;
        ASSERT_EQ(run(console), 0);
    }
    const std::string report = read_file("Whets.txt");
    EXPECT_EQ(report.substr(0, earlier.size()), earlier);
    const std::string stars = " ********************************************************\r\n";
    // The second search starts one character further on, or it would find the first report again.
    const size_t first = report.find(stars);
    const size_t second = report.find(stars, first + 1);
    // The first report starts on a line of its own.
    EXPECT_EQ(report.substr(earlier.size(), 2), "\r\n");
    EXPECT_EQ(first, earlier.size() + 2);
    ASSERT_NE(second, std::string::npos);
    // Equal lengths also show that nothing was added between the reports: the first already ends
    // with a line break, so the second needs none before it.
    EXPECT_EQ(second - first, report.size() - second);  // two whole reports of one length
}

}  // namespace
