// The progress line of a long session at a terminal: one line on standard
// error saying which run is under way and about how long is left, redrawn
// between runs and gone when the session ends.
//
// The console text streams onto the same terminal while a run goes (the
// loops print their lines as they end), so the line is not drawn at the
// cursor, where that text would write into it: it keeps the terminal's
// bottom row, and the rows above it scroll on their own (a scrolling region)
// until the session ends and gives the row back.
#pragma once

#include <string>

namespace whetstone {

// Where a session stands: what the line shows.
struct Progress {
    // `whetstone ab`: side_calibration (calibrating `side`), then rounds,
    // `number` of `total`, running `side`.
    enum class Step {
        calibration,
        warm_up,
        run,
        cpu,
        side_calibration,
        round
    } step = Step::calibration;
    std::string side;
    int number = 0;  // the run (or CPU) under way, from 1
    int total = 0;   // of how many; with until_stable, the most runs
    int cpu = -1;    // Step::cpu: the CPU's own number
    // --threads: 0 for a run without threads; else the part of the run under
    // way, the single-thread part (threaded_part false) or the threaded one.
    int threads = 0;
    bool threaded_part = false;
    // --repeat auto: the runs stop when stable, at most `total`; the interval
    // of the median MWIPS so far, in +/- per cent (NaN before there is one),
    // and its target.
    bool until_stable = false;
    double half_width_pct = 0;
    double target_pct = 0;
    double seconds_left = -1;  // negative: not known
};

// "about 24 s left", "about 3 min left", "about 1 h 5 min left"; with
// `at_most`, "at most ..." instead. Empty when not known.
std::string time_left_text(double seconds, bool at_most);

// The line itself, in plain ASCII, cut to `columns` - 1 characters so that it
// never reaches the terminal's last column (where a terminal wraps).
std::string progress_text(const Progress& progress, int columns);

// The line on the terminal. start() takes the bottom row when `wanted` and
// standard error is a terminal of known size; show() redraws it; end() gives
// the row back with the line gone and the cursor where the console text
// left it. Every call does nothing where the line is not shown. A signal
// that ends the program meanwhile gives the row back too.
class ProgressLine {
public:
    ProgressLine() = default;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { end(); }

    void start(bool wanted);
    void show(const Progress& progress);
    void end();
    bool shown() const { return rows_ > 0; }

private:
    int rows_ = 0;  // the terminal's rows when the region was set; 0: no line
};

}  // namespace whetstone
