/*
 * Writes a session as gauges in the Prometheus text format, one metric family after another, and
 * closes with the end marker. A small writer keeps the stream, the labels common to the samples
 * and the name of the family last opened, so a family must be opened before its samples and its
 * samples written before the next one opens. Medians and extremes come from the statistics handed
 * in, while counts, times, per-CPU ratings and the verdict come from the session itself. Parts
 * without data are left out as whole families.
 */
#include "openmetrics.h"
#include "build_info.h"
#include "text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace whetstone {

namespace {

// A label's value as the format quotes it: backslash, double quote and line
// break escaped; other bytes as they are.
std::string label_value(const std::string& value)
{
    // The backslash must be escaped as well as the quote, or a value ending in one would swallow
    // the closing quote. The value a\b is written as "a\\b".
    std::string text = "\"";
    for (const char c : value) {
        if (c == '\\' || c == '"') text += '\\';
        if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    return text + "\"";
}

// A sample's value: the shortest text that reads back as the same double;
// NaN and the infinities by the format's own names.
std::string value_text(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    return round_trip_text(value);
}

// Holds a reference to the stream, which must outlive it. The common labels are joined once,
// already quoted, and repeated on each sample.
class Metrics {
public:
    Metrics(std::ostream& out, std::string common) : out_(out), common_(std::move(common)) {}

    // A gauge's HELP and TYPE, once, before its samples.
    void family(const char* name, const char* help, const char* unit = nullptr)
    {
        out_ << "# HELP " << name << ' ' << help << '\n' << "# TYPE " << name << " gauge\n";
        if (unit) out_ << "# UNIT " << name << ' ' << unit << '\n';
        name_ = name;
    }

    // Extra labels must begin with a comma, since they follow the common ones directly inside the
    // braces. They are written as they come, so the caller quotes their values with label_value.
    void sample(double value, const std::string& labels = std::string())
    {
        out_ << name_ << '{' << common_ << labels << "} " << value_text(value) << '\n';
    }

private:
    std::ostream& out_;
    std::string common_;
    std::string name_;
};

// A rating of 5000 MWIPS is thus written as 5000 x 1e6 = 5e9 instructions per second.
const double per_million = 1e6;  // MWIPS, MFLOPS and MOPS in operations per second

}  // namespace

void write_openmetrics(std::ostream& out, const Session& session,
                       const SessionStatistics& statistics)
{
    const std::string build = std::string(whetstone_version) + " " + whetstone_compiler;
    Metrics metrics(out, "machine=" + label_value(session.machine.host_name) + ",build=" +
                             label_value(build) + ",label=" + label_value(session.labels.label));
    // The information is in the labels; the constant value only gives them a sample to hang on,
    // which queries can join to the other metrics by the common labels.
    metrics.family("whetstone_build_info",
                   "The program's version, compiler, flags and target; always 1");
    metrics.sample(1, ",version=" + label_value(whetstone_version) +
                          ",compiler=" + label_value(whetstone_compiler) +
                          ",flags=" + label_value(whetstone_flags) +
                          ",target=" + label_value(whetstone_target) +
                          ",cpu=" + label_value(session.machine.cpu_brand));

    metrics.family("whetstone_runs", "Reported runs of the session");
    metrics.sample(static_cast<double>(session.runs.size()));
    // Guards back(), which is undefined on an empty vector; a session without runs gets neither
    // the timestamp nor the duration.
    if (!session.runs.empty()) {
        const RunFigures& last = session.runs.back();
        metrics.family("whetstone_run_timestamp_seconds",
                       "When the session's last reported run started, in seconds since 1970",
                       "seconds");
        metrics.sample(static_cast<double>(last.run_time));
        metrics.family("whetstone_run_duration_seconds",
                       "The time of the last reported run's eight loops", "seconds");
        metrics.sample(last.total_seconds);
    }

    metrics.family("whetstone_instructions_per_second",
                   "The Whetstone rating (MWIPS x 1e6), median over the runs");
    metrics.sample(statistics.mwips.median * per_million);
    metrics.family("whetstone_instructions_per_second_min",
                   "The lowest Whetstone rating of the runs");
    metrics.sample(statistics.mwips.min * per_million);
    metrics.family("whetstone_instructions_per_second_max",
                   "The highest Whetstone rating of the runs");
    metrics.sample(statistics.mwips.max * per_million);
    metrics.family("whetstone_spread_ratio",
                   "(max - min) / median of the Whetstone rating over the runs", "ratio");
    // Already a ratio, so it is not scaled by per_million like the ratings around it.
    metrics.sample(statistics.mwips.spread);

    if (!session.runs.empty()) {
        // The loops' names and kinds of rate are read from the first run and stand for all of
        // them; the rates are medians from the statistics.
        const RunFigures& first = session.runs.front();
        metrics.family("whetstone_loop_operations_per_second",
                       "Each loop's median rate: floating-point operations (MFLOPS x 1e6) or "
                       "operations (MOPS x 1e6) per second");
        // The loops are numbered from 1, and the arrays are indexed by that number directly, so
        // element 0 is not read here.
        for (int n = 1; n <= 8; ++n) {
            // Works on a copy, so that trailing spaces of the heading do not end up in the label.
            // The check for empty comes first because back() on an empty string is undefined; a
            // heading of spaces alone gives an empty name.
            std::string name = first.heading[n];
            while (!name.empty() && name.back() == ' ') name.pop_back();
            metrics.sample(
                statistics.loops[n].median * per_million,
                ",loop=" + label_value(std::to_string(n)) + ",name=" + label_value(name) +
                    ",kind=" +
                    label_value(first.rate_kind[n] == RateKind::mflops ? "flops" : "ops"));
        }
    }

    // The family is opened only when there are CPUs to report, so no HELP and TYPE lines stand
    // without a sample.
    if (!session.each_cpu.cpus.empty()) {
        metrics.family("whetstone_cpu_instructions_per_second",
                       "The Whetstone rating of one thread pinned to each CPU in turn");
        for (const CpuRun& cpu : session.each_cpu.cpus)
            metrics.sample(cpu.figures.mwips * per_million,
                           ",cpu=" + label_value(std::to_string(cpu.cpu)));
    }

    // One run with a non-zero count is enough for 0: counts of 0, 2 and 0 over three runs give 0.
    // With no runs the value stays 1.
    bool passed = true;
    for (const RunFigures& run : session.runs) passed = passed && run.non_standard_count == 0;
    metrics.family("whetstone_self_check_passed",
                   "1 when every run's results were as expected, 0 when a test differed");
    metrics.sample(passed ? 1 : 0);
    metrics.family("whetstone_verdict_valid",
                   "1 when the session's verdict is valid, 0 when it is an estimate");
    metrics.sample(session.verdict.valid ? 1 : 0);
    metrics.family("whetstone_verdict_reasons", "The causes that make the verdict an estimate");
    metrics.sample(static_cast<double>(session.verdict.reasons.size()));
    // The marker ends the exposition, so any new family has to be written before it.
    out << "# EOF\n";
}

}  // namespace whetstone
