#include "driver.h"
#include "report_layout.h"
#include "loops/loops.h"
#include "platform/platform.h"
#include "platform/platform_calls.h"
#include "sysinfo/sysinfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace whetstone {

const char precision_text[] = "Double";
const char optimisation_text[] = "Optimised";

namespace {

const int32_t calibration_attempts = 10;
const double calibration_threshold = 0.2;

const char* const weekday_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

int32_t truncate_to_int32(double value)
{
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return INT32_MIN;
}

// The ctime layout: "Mon Mar  5 09:07:03 2001\n", written here rather than
// by the C library so that it is the same on every platform.
void format_run_date(const std::tm& local, char out[32])
{
    char text[64];
    const int length = std::snprintf(
        text, sizeof text, "%.3s %.3s%3d %02d:%02d:%02d %d\n",
        weekday_names[(local.tm_wday % 7 + 7) % 7], month_names[(local.tm_mon % 12 + 12) % 12],
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    const size_t kept = length < 31 ? static_cast<size_t>(length) : 31;
    std::memcpy(out, text, kept);
    out[kept] = '\0';
}

void capture_run_date(RunState& run)
{
    const std::time_t now = std::time(nullptr);
    run.run_time = static_cast<int64_t>(now);
    const std::tm* local = std::localtime(&now);
    if (local) {
        format_run_date(*local, run.run_date);
    } else {
        std::strcpy(run.run_date, "??? ??? ?? ??:??:?? ????\n");
    }
}

void calibrate(RunState& run)
{
    int32_t attempts_left = calibration_attempts;
    do {
        run_timed_loops(run.passes, run.pass_scale, run.calibration_attempt);
        console_printf(run, "%11.2f Seconds %10.0lf   Passes (x 100)\n", LoopResults.total_seconds,
                       static_cast<double>(run.passes));
        run.calibration_attempt += 1;
        attempts_left -= 1;
        if (LoopResults.total_seconds > calibration_threshold) {
            attempts_left = 0;
        } else {
            run.passes *= 5;
        }
    } while (attempts_left > 0);
}

// The target times the count, formed in double: exactly the 32-bit product
// for a whole target of 10, as the count here is at most 9765625, and free of
// overflow for every other target.
void final_pass_count(RunState& run)
{
    if (LoopResults.total_seconds > 0) {
        const double scaled = run.target_seconds * static_cast<double>(run.passes);
        run.passes = truncate_to_int32(scaled / LoopResults.total_seconds);
    }
    if (run.passes < 1) run.passes = 1;
}

double mwips_of(int32_t run_passes, int32_t run_pass_scale, double total_seconds)
{
    if (!(total_seconds > 0)) return 0;
    return (static_cast<double>(run_passes) * static_cast<double>(run_pass_scale)) /
           (total_seconds * 10.0);
}

void compute_mwips(RunState& run)
{
    run.mwips = mwips_of(run.passes, run.pass_scale, LoopResults.total_seconds);
}

void print_banner(const RunState& run)
{
    console_printf(run, "\n %s Precision C/C++ Whetstone Benchmark %s \n\n", precision_text,
                   optimisation_text);
}

// The console texts stay as they were; standard error names the file and the
// reason. When the console text goes to a file while a person is at the
// terminal, the prompt is shown there too, so the wait is never silent.
void explain_results_file_failure(const RunState& run)
{
    console_printf(run, "Cannot open results file \n\n");
    flush_console(run);
    std::fprintf(stderr, "whetstone: cannot open results file %s: %s\n", run.results_file_name,
                 results_file_error_text());
    std::fflush(stderr);
    console_printf(run, "Press any key\n");
    flush_console(run);
    if (standard_stream_is_terminal(StandardStream::input) &&
        !standard_stream_is_terminal(StandardStream::output)) {
        std::fprintf(stderr, "Press any key\n");
        std::fflush(stderr);
    }
    wait_for_key_if_console();
}

void write_report_header(RunState& run)
{
    report_printf(run, "%s\n\n", report_asterisk_line);
    // run_date ends with its own line break: the notes follow the header
    // line, and the final line break leaves the header's empty line.
    report_printf(run, "%s%s Precision Benchmark %s%s%s", report_title_start, precision_text,
                  optimisation_text, report_title_via, run.run_date);
    for (int32_t k = 0; k < run.report_note_count; ++k)
        report_printf(run, "%s\n", run.report_notes[k]);
    report_printf(run, "\n");
}

namespace {

// The pass count of the reported runs, then the second banner.
void announce_pass_count(const RunState& run)
{
    console_printf(run, "\nUse %d  passes (x 100)\n", run.passes);
    console_printf(run, "\n %s Precision C/C++ Whetstone Benchmark %s\n\n", precision_text,
                   optimisation_text);
}

}  // namespace

void calibrate_pass_count(RunState& run)
{
    console_printf(run, "Calibrate\n");
    calibrate(run);
    final_pass_count(run);
    announce_pass_count(run);
}

void use_given_pass_count(RunState& run, int32_t given_passes)
{
    // The first attempt alone (one hundred passes): its results are those the
    // table shows and the self-check checks, on every machine the same.
    console_printf(run, "Calibrate\n");
    run.passes = 1;
    run_timed_loops(run.passes, run.pass_scale, run.calibration_attempt);
    console_printf(run, "%11.2f Seconds %10.0lf   Passes (x 100)\n", LoopResults.total_seconds,
                   static_cast<double>(run.passes));
    run.calibration_attempt += 1;
    run.passes = given_passes;
    console_printf(run, "\nPass count given, not calibrated\n");
    announce_pass_count(run);
}

void reported_run(RunState& run)
{
    console_printf(
        run, "\nLoop content                  Result              MFLOPS      MOPS   Seconds\n\n");

    run_timed_loops(run.passes, run.pass_scale, 0);

    console_printf(run, "\nMWIPS            ");
    compute_mwips(run);
    capture_run_figures(run);
    console_printf(run, "%39.3f%19.3f\n\n", run.run_figures.mwips, run.run_figures.total_seconds);
    if (run.run_figures.check_sum == 0) console_printf(run, "Wrong answer  ");
    flush_console(run);
}

void write_report_body(RunState& run)
{
    write_summary(run);
    run_self_check(run);
    write_system_lines(run);
}

void write_system_lines(RunState& run)
{
    report_printf(run, "\n");
    describe_system(run.system);
    report_printf(run, "%s\n", run.system.os_line);
    report_printf(run, "%s\n", run.system.cpu_line);
    report_printf(run, "%s\n\n", run.system.memory_line);
}

int run_benchmark(RunState& run)
{
    prepare_floating_point();
    prepare_console();
    print_banner(run);
    capture_run_date(run);
    if (!open_results_file(run)) {
        explain_results_file_failure(run);
        return exit_failed;
    }
    write_report_header(run);
    calibrate_pass_count(run);
    reported_run(run);
    write_report_body(run);
    if (!close_results_file(run)) return exit_failed;

    // The run ends with a second's pause after its report is closed, as it
    // always has: a console window opened only for the run keeps its figures
    // on screen for that moment.
    platform().Sleep(1000);
    return exit_success;
}

}  // namespace whetstone
