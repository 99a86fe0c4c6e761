#include "run_compare.h"
#include "comparison_table.h"
#include "group_table.h"
#include "read_results.h"
#include "svg_chart.h"
#include "output/atomic_file.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace whetstone {

namespace {

void print_warning(const ReadWarning& warning)
{
    const std::string where =
        warning.line > 0 ? warning.file + ":" + std::to_string(warning.line) : warning.file;
    std::fprintf(stderr, "whetstone compare: %s: %s\n", printable(where, 4096).c_str(),
                 warning.message.c_str());
}

// What the comparison keeps of a report: the lines it shows nothing of go.
void keep_shown_parts(StoredReport& report)
{
    report.self_check_lines.clear();
    report.self_check_lines.shrink_to_fit();
    report.memory_line.clear();
    report.memory_line.shrink_to_fit();
}

// --fail-if-slower: each group against the baseline, one line each on
// standard error; the status: 0 passed, 4 a group failed, else 5 when a
// group (or the whole comparison: a single group) could not be judged.
int gate_status(const GroupComparison& comparison, double pct, int figure)
{
    const std::string name = figure_name(figure);
    if (comparison.groups.size() < 2) {
        std::fprintf(stderr,
                     "whetstone compare: %s not judged by --fail-if-slower %g: there is only one "
                     "group (see whetstone compare --help)\n",
                     name.c_str(), pct);
        return exit_not_judged;
    }
    bool failed = false, not_judged = false;
    for (size_t g = 0; g < comparison.groups.size(); ++g) {
        if (g == comparison.baseline) continue;
        const GateResult gate = slowdown_gate(comparison.figures[figure].versus[g], pct, name);
        std::fprintf(stderr, "whetstone compare: %s: %s\n",
                     printable(comparison.groups[g].name, 200).c_str(), gate.reason.c_str());
        failed = failed || gate.outcome == GateOutcome::fail;
        not_judged = not_judged || gate.outcome == GateOutcome::not_judged;
    }
    return failed ? exit_slower : not_judged ? exit_not_judged : exit_success;
}

}  // namespace

int run_compare(const CompareOptions& options)
{
    if (!options.plot_file.empty() && !is_standard_output_name(options.plot_file)) {
        for (const std::string& file : options.files) {
            if (same_file(file, options.plot_file)) {
                std::fprintf(stderr,
                             "whetstone compare: --plot %s would overwrite a file being compared "
                             "(see whetstone compare --help)\n",
                             options.plot_file.c_str());
                return exit_usage;
            }
        }
    }

    // A chart on standard output stands there alone; the table goes to
    // standard error.
    if (is_standard_output_name(options.plot_file)) divert_standard_output(false);
    // The chart's name is tried before anything is read, as a run's outputs are.
    AtomicFile chart;
    std::string problem;
    if (!options.plot_file.empty() && !chart.prepare(options.plot_file, problem)) {
        std::fprintf(stderr, "whetstone compare: cannot write %s: %s\n", options.plot_file.c_str(),
                     problem.c_str());
        return exit_failed;
    }

    const auto standard_inputs = std::count(options.files.begin(), options.files.end(), "-");
    if (standard_inputs > 1) {
        std::fprintf(stderr, "whetstone compare: - (standard input) can be read only once (see "
                             "whetstone compare --help)\n");
        return exit_usage;
    }
    if (standard_inputs > 0) standard_input_as_bytes();

    std::vector<StoredReport> reports;
    int status = 0;
    for (const std::string& file : options.files) {
        const std::string failure = read_results_file(
            file,
            [&reports](StoredReport&& report) {
                keep_shown_parts(report);
                reports.push_back(std::move(report));
            },
            print_warning);
        if (!failure.empty()) {
            std::fprintf(stderr, "whetstone compare: cannot read %s: %s\n", file.c_str(),
                         failure.c_str());
            status = exit_failed;
        }
    }
    if (reports.empty()) {
        std::fprintf(stderr, "whetstone compare: no report to compare\n");
        return exit_failed;
    }
    std::vector<ReportGroup> groups = group_reports(reports, options.group_by);
    // Runs of different machines, settings or builds are never pooled: say so.
    for (const ReportGroup& group : groups)
        if (!group.split_by.empty())
            std::fprintf(stderr,
                         "whetstone compare: runs of different machines, settings or builds are "
                         "kept apart: %zu run%s as %s\n",
                         group.members.size(), group.members.size() == 1 ? "" : "s",
                         printable(group.name, 300).c_str());
    // Unless two groups are compared and one has runs enough for a test, the
    // table of reports shows every run (groups of one run each are the
    // reports themselves, in order).
    const bool grouped = groups.size() > 1 && most_runs(groups) >= minimum_runs_for_test;
    const size_t sides = grouped ? groups.size() : reports.size();
    if (static_cast<size_t>(options.baseline) > sides) {
        const char* what = grouped ? "group" : "report";
        std::fprintf(stderr,
                     "whetstone compare: --baseline %d: there %s only %zu %s%s (see "
                     "whetstone compare --help)\n",
                     options.baseline, sides == 1 ? "is" : "are", sides, what,
                     sides == 1 ? "" : "s");
        return exit_usage;
    }
    const size_t baseline = static_cast<size_t>(options.baseline) - 1;
    const std::vector<int>& figures =
        options.figures.empty() ? default_table_figures : options.figures;

    GroupComparison comparison;
    if (grouped || options.fail_if_slower_pct >= 0)
        comparison = compare_groups(reports, std::move(groups),
                                    grouped ? baseline : group_of(groups, baseline),
                                    options.threshold_pct, options.gate_figure);
    if (options.csv) {
        write_comparison_csv(std::cout, reports, baseline);
    } else if (grouped && options.markdown) {
        write_group_markdown(std::cout, reports, comparison, figures, options.group_by);
    } else if (grouped) {
        write_group_table(std::cout, reports, comparison, figures, options.group_by);
    } else if (options.markdown) {
        write_comparison_markdown(std::cout, reports, baseline, figures);
    } else {
        write_comparison_table(std::cout, reports, baseline, figures);
    }
    std::cout.flush();
    if (!std::cout) {
        std::fprintf(stderr, "whetstone compare: cannot write the table to standard output\n");
        status = exit_failed;
    }
    if (!options.plot_file.empty()) {
        std::ostringstream svg;
        const size_t items = grouped ? comparison.groups.size() : reports.size();
        const size_t drawn = grouped ? write_svg_dot_plot(svg, reports, comparison)
                                     : write_svg_chart(svg, reports, baseline);
        if (drawn < items)
            std::fprintf(stderr, "whetstone compare: the chart shows the first %zu of %zu %s\n",
                         drawn, items, grouped ? "groups" : "reports");
        if (!chart.commit(svg.str(), problem)) {
            std::fprintf(stderr, "whetstone compare: cannot write %s: %s\n",
                         options.plot_file.c_str(), problem.c_str());
            status = exit_failed;
        }
    }
    if (options.fail_if_slower_pct >= 0 && status == 0)
        status = gate_status(comparison, options.fail_if_slower_pct, options.gate_figure);
    return status;
}

}  // namespace whetstone
