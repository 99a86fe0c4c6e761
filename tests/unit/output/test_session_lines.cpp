// The lines a session writes around its runs: the progress line's text (its
// time left, each kind of session, its width) and where the outputs went.
#include "output/outputs_text.h"
#include "output/progress_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace whetstone;

namespace {

// Holds the session's messages to their exact wording, with tables that pair an input with the
// whole expected string. The progress tests start from the Progress that step() fills in, and each
// variant copies it or another variant and changes a few fields, so a difference in the text comes
// from those fields. The outputs test builds its records the same way and collects the text in a
// string stream. Changing a default in step() therefore changes many expected lines at once.
TEST(ProgressLine, TimeLeft)
{
    // Negative, NaN and infinite times all give an empty text. The unit is chosen after rounding:
    // 59.5 s rounds to 60 and reads as 1 min, and 3570 s is 59.5 min, which rounds to 60 and reads
    // as 1 h.
    const double unknown = -1;
    const struct {
        double seconds;
        bool at_most;
        std::string text;
    } cases[] = {
        {0, false, "about 0 s left"},
        {0.2, false, "about 1 s left"},  // never "0 s" while something is left
        {24, false, "about 24 s left"},
        {59, false, "about 59 s left"},
        {59.5, false, "about 1 min left"},
        {60, false, "about 1 min left"},
        {89, false, "about 1 min left"},
        {90, false, "about 2 min left"},
        {3569, false, "about 59 min left"},
        {3570, false, "about 1 h left"},
        {3600 + 5 * 60, false, "about 1 h 5 min left"},
        {30 * 3600, true, "at most 30 h left"},
        {24, true, "at most 24 s left"},
        {unknown, false, ""},
        {std::nan(""), false, ""},
        {std::numeric_limits<double>::infinity(), false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_left_text(c.seconds, c.at_most), c.text) << c.seconds;
}

// The 24 seconds stay below a minute, so the expected lines show them unrounded.
Progress step(Progress::Step kind)
{
    Progress progress;
    progress.step = kind;
    progress.number = 3;
    progress.total = 10;
    progress.seconds_left = 24;
    return progress;
}

TEST(ProgressLine, EachKindOfSession)
{
    Progress threads = step(Progress::Step::run);
    threads.threads = 8;
    // With threaded_part set, the line names only the 8 threads and no longer the single-thread
    // part before them.
    Progress threaded_part = threads;
    threaded_part.threaded_part = true;
    Progress until_stable = step(Progress::Step::run);
    // Here the total is a ceiling, so both the run count and the time left read "at most". The
    // half width is shown to two decimals, 0.8372 as 0.84.
    until_stable.until_stable = true;
    until_stable.total = 30;
    until_stable.target_pct = 0.5;
    until_stable.half_width_pct = 0.8372;
    // NaN stands for an interval that can't be given yet; the target is still shown.
    Progress no_interval = until_stable;
    no_interval.half_width_pct = std::nan("");
    // With a total of 1 the "run 1 of 1" count is dropped and the thread parts stand alone.
    Progress one_run = threads;
    one_run.number = one_run.total = 1;
    Progress one_run_threaded = one_run;
    one_run_threaded.threaded_part = true;
    // The CPU's own number and its place in the sequence are separate: CPU 6 is the third of 10.
    Progress cpu = step(Progress::Step::cpu);
    cpu.cpu = 6;
    Progress first = step(Progress::Step::run);
    // An unknown time takes its leading comma away with it.
    first.seconds_left = -1;
    Progress side_calibration = step(Progress::Step::side_calibration);
    side_calibration.side = "B (build-pe/whetstone)";
    side_calibration.seconds_left = -1;
    Progress round = step(Progress::Step::round);
    round.side = "B";
    const struct {
        Progress progress;
        std::string text;
    } cases[] = {
        {step(Progress::Step::calibration), "whetstone: calibrating, about 24 s left"},
        {step(Progress::Step::warm_up), "whetstone: warm-up run, not reported, about 24 s left"},
        {step(Progress::Step::run), "whetstone: run 3 of 10, about 24 s left"},
        {first, "whetstone: run 3 of 10"},
        {threads, "whetstone: run 3 of 10 (single thread, then 8), about 24 s left"},
        {threaded_part, "whetstone: run 3 of 10 (8 threads), about 24 s left"},
        {until_stable,
         "whetstone: run 3 of at most 30, interval +/-0.84 % (target +/-0.5 %), at most 24 s left"},
        {no_interval,
         "whetstone: run 3 of at most 30, no interval yet (target +/-0.5 %), at most 24 s left"},
        {one_run, "whetstone: single thread, then 8 threads, about 24 s left"},
        {one_run_threaded, "whetstone: 8 threads, about 24 s left"},
        {cpu, "whetstone: CPU 6 (3 of 10), about 24 s left"},
        {side_calibration, "whetstone ab: calibrating B (build-pe/whetstone)"},
        {round, "whetstone ab: round 3 of 10, B, about 24 s left"},
    };
    // At 200 columns none of these lines is cut, so only the wording is tested.
    for (const auto& c : cases) EXPECT_EQ(progress_text(c.progress, 200), c.text);
}

// Never into the last column, where a terminal wraps to a new line.
TEST(ProgressLine, CutToTheTerminal)
{
    // At most columns - 1 characters are kept: 40 columns hold all 39, 39 columns keep 38, and 1
    // or 0 columns leave nothing.
    const Progress progress = step(Progress::Step::run);
    const std::string whole = "whetstone: run 3 of 10, about 24 s left";  // 39 characters
    const struct {
        int columns;
        std::string text;
    } cases[] = {
        {80, whole}, {40, whole}, {39, whole.substr(0, 38)}, {20, "whetstone: run 3 of"},
        {1, ""},     {0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(progress_text(progress, c.columns), c.text) << c.columns;
}

TEST(OutputsText, WhereTheOutputsWent)
{
    OutputsWritten one;
    one.reports = 1;
    one.results_name = "Whets.txt";
    OutputsWritten three = one;
    three.reports = 3;
    three.results_name = "r.txt";
    three.json_name = "run.json";
    // This name changes the verb as well: "written to" instead of "appended to".
    OutputsWritten to_stdout = one;
    to_stdout.results_name = standard_output_text;
    // Results turned off are reported as such, unlike the default record below, which prints
    // nothing at all, not even the leading blank line.
    OutputsWritten none;
    none.no_results = true;
    none.json_name = standard_output_text;
    OutputsWritten failed;  // neither saved: their failures were said already
    const struct {
        OutputsWritten outputs;
        std::string text;
    } cases[] = {
        {one, "\nReport appended to Whets.txt\n"},
        {three, "\n3 reports appended to r.txt\nJSON document written to run.json\n"},
        {to_stdout, "\nReport written to standard output\n"},
        {none, "\nNo report written (--no-results)\nJSON document written to standard output\n"},
        {failed, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        write_outputs(out, c.outputs);
        EXPECT_EQ(out.str(), c.text);
    }
}

}  // namespace
