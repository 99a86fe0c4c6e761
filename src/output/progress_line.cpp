#include "progress_line.h"
#include "platform/platform.h"

#include <cmath>
#include <cstdio>

namespace whetstone {

std::string time_left_text(double seconds, bool at_most)
{
    if (!(seconds >= 0) || std::isinf(seconds)) return std::string();
    const long whole = static_cast<long>(std::ceil(seconds));
    char text[48];
    const char* start = at_most ? "at most" : "about";
    const long minutes = (whole + 30) / 60;
    if (whole < 60)
        std::snprintf(text, sizeof text, "%s %ld s left", start, whole);
    else if (minutes < 60)
        std::snprintf(text, sizeof text, "%s %ld min left", start, minutes);
    else if (minutes % 60 == 0)
        std::snprintf(text, sizeof text, "%s %ld h left", start, minutes / 60);
    else
        std::snprintf(text, sizeof text, "%s %ld h %ld min left", start, minutes / 60,
                      minutes % 60);
    return text;
}

std::string progress_text(const Progress& progress, int columns)
{
    std::string line = "whetstone: ";
    char part[160] = "";
    switch (progress.step) {
    case Progress::Step::calibration:
        line += "calibrating";
        break;
    case Progress::Step::warm_up:
        line += "warm-up run, not reported";
        break;
    case Progress::Step::side_calibration:
        line = "whetstone ab: calibrating " + progress.side;
        break;
    case Progress::Step::round:
        std::snprintf(part, sizeof part, "round %d of %d, ", progress.number, progress.total);
        line = "whetstone ab: " + (part + progress.side);
        break;
    case Progress::Step::cpu:
        std::snprintf(part, sizeof part, "CPU %d (%d of %d)", progress.cpu, progress.number,
                      progress.total);
        line += part;
        break;
    case Progress::Step::run:
        // One run with threads names its parts alone.
        if (progress.total == 1 && progress.threads > 0) {
            if (progress.threaded_part)
                std::snprintf(part, sizeof part, "%d threads", progress.threads);
            else
                std::snprintf(part, sizeof part, "single thread, then %d threads",
                              progress.threads);
            line += part;
            break;
        }
        std::snprintf(part, sizeof part, "run %d of %s%d", progress.number,
                      progress.until_stable ? "at most " : "", progress.total);
        line += part;
        if (progress.threads > 0) {
            if (progress.threaded_part)
                std::snprintf(part, sizeof part, " (%d threads)", progress.threads);
            else
                std::snprintf(part, sizeof part, " (single thread, then %d)", progress.threads);
            line += part;
        }
        if (progress.until_stable) {
            if (std::isnan(progress.half_width_pct))
                std::snprintf(part, sizeof part, ", no interval yet (target +/-%g %%)",
                              progress.target_pct);
            else
                std::snprintf(part, sizeof part, ", interval +/-%.2f %% (target +/-%g %%)",
                              progress.half_width_pct, progress.target_pct);
            line += part;
        }
        break;
    }
    const std::string left = time_left_text(progress.seconds_left, progress.until_stable);
    if (!left.empty()) line += ", " + left;
    const size_t width = columns > 1 ? size_t(columns - 1) : 0;
    if (line.size() > width) line.resize(width);
    return line;
}

namespace {

// Escape sequences of every terminal in use since the VT100: save and restore
// the cursor (ESC 7, ESC 8), set the scrolling region (CSI top;bottom r, all
// rows when empty), move to a row (CSI row;1 H), erase to the line's end (CSI K).

// The region above the bottom row, the cursor kept where it was.
std::string region_text(int rows)
{
    return "\0337\033[1;" + std::to_string(rows - 1) + "r\0338";
}

// The bottom row cleared and the whole screen one region again.
std::string give_back_text(int rows)
{
    return "\0337\033[" + std::to_string(rows) + ";1H\033[K\033[r\0338";
}

void put(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

void ProgressLine::start(bool wanted)
{
    int rows = 0, columns = 0;
    if (!wanted || shown() || !standard_error_terminal_size(rows, columns) || rows < 3) return;
    std::fflush(stdout);
    // One line down first, then back up: where the cursor was on the bottom
    // row, the console text above moves up one to make room for the line.
    put("\n" + region_text(rows) + "\033[1A");
    rows_ = rows;
    set_terminal_restore_text(give_back_text(rows).c_str());
}

void ProgressLine::show(const Progress& progress)
{
    if (!shown()) return;
    int rows = 0, columns = 0;
    if (!standard_error_terminal_size(rows, columns) || rows < 3) return;
    std::fflush(stdout);
    std::string text;
    if (rows != rows_) {
        // The terminal was resized: the old bottom row cleared, the region set anew.
        text = "\0337\033[" + std::to_string(rows_) + ";1H\033[K\0338" + region_text(rows);
        rows_ = rows;
        set_terminal_restore_text(give_back_text(rows).c_str());
    }
    text += "\0337\033[" + std::to_string(rows) + ";1H" + progress_text(progress, columns) +
            "\033[K\0338";
    put(text);
}

void ProgressLine::end()
{
    if (!shown()) return;
    std::fflush(stdout);
    set_terminal_restore_text(nullptr);
    put(give_back_text(rows_));
    rows_ = 0;
}

}  // namespace whetstone
