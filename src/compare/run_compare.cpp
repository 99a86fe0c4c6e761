#include "run_compare.h"
#include "comparison_table.h"
#include "group_table.h"
#include "html_report.h"
#include "identical_runs.h"
#include "paired_table.h"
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

const char command[] = "whetstone compare: ";
const size_t warnings_shown_per_file = 20;

Failure refused(const std::string& text)
{
    return Failure{exit_usage, command + text + " (see whetstone compare --help)"};
}

Failure failed(const std::string& text)
{
    return Failure{exit_failed, command + text};
}

void print_warning(const ReadWarning& warning)
{
    const std::string where =
        warning.line > 0 ? warning.file + ":" + std::to_string(warning.line) : warning.file;
    // A message may quote the file (a JSON parser's "last read: ...").
    std::fprintf(stderr, "whetstone compare: %s: %s\n", printable(where, 4096).c_str(),
                 printable(warning.message, 4096).c_str());
}

// What the comparison keeps of a report: the lines it shows nothing of go.
void keep_shown_parts(StoredReport& report)
{
    report.self_check_lines.clear();
    report.self_check_lines.shrink_to_fit();
    report.memory_line.clear();
    report.memory_line.shrink_to_fit();
}

// The names given, checked before anything is read: the chart's name can be
// written and is none of the files compared, standard input is read once.
Fallible check_output_name(const CompareOptions& options, const char* option,
                           const std::string& name, AtomicFile& output)
{
    if (name.empty()) return std::nullopt;
    if (!is_standard_output_name(name)) {
        for (const std::string& file : options.files) {
            if (same_file(file, name))
                return refused(option + (" " + name) + " would overwrite a file being compared");
        }
    }
    if (const Fallible problem = output.prepare(name))
        return explained(command + ("cannot write " + name + ": "), *problem);
    return std::nullopt;
}

Fallible check_names(const CompareOptions& options, AtomicFile& chart, AtomicFile& page)
{
    if (is_standard_output_name(options.plot_file) && is_standard_output_name(options.html_file))
        return refused("--plot and --html cannot both write to standard output");
    if (const Fallible problem = check_output_name(options, "--plot", options.plot_file, chart))
        return problem;
    if (const Fallible problem = check_output_name(options, "--html", options.html_file, page))
        return problem;
    if (std::count(options.files.begin(), options.files.end(), "-") > 1)
        return refused("- (standard input) can be read only once");
    return std::nullopt;
}

// The reports read, and the status the reading leaves: exit_failed when a
// file could not be read or held no report that could be used; `unusable`
// counts those files.
struct ReportsRead {
    std::vector<StoredReport> reports;
    int status = exit_success;
    size_t unusable = 0;
};

// Every report of the files, in order; a file that cannot be read, or that
// holds no report that can be used, is said at once and the others are
// still read.
ReportsRead read_reports(const CompareOptions& options)
{
    if (std::count(options.files.begin(), options.files.end(), "-") > 0) standard_input_as_bytes();
    ReportsRead read;
    for (const std::string& file : options.files) {
        const size_t before = read.reports.size();
        // A few warnings a file are said; of a file of five million bad runs,
        // the rest only counted.
        size_t warnings = 0;
        // Standard input that is no file at all says what it is.
        const char* unreadable_input = file == "-" ? standard_input_unreadable() : "";
        const Fallible problem = *unreadable_input
                                     ? Fallible(Failure{exit_failed, unreadable_input})
                                     : read_results_file(
                                           file,
                                           [&read](StoredReport&& report) {
                                               keep_shown_parts(report);
                                               read.reports.push_back(std::move(report));
                                           },
                                           [&warnings](const ReadWarning& warning) {
                                               if (warnings++ < warnings_shown_per_file)
                                                   print_warning(warning);
                                           });
        const std::string name = file == "-" ? standard_input_name : printable(file, 4096);
        if (warnings > warnings_shown_per_file)
            std::fprintf(stderr, "whetstone compare: %s: %zu more warnings like these not shown\n",
                         name.c_str(), warnings - warnings_shown_per_file);
        if (problem) {
            read.status =
                report_failure(explained(command + ("cannot read " + name + ": "), *problem));
            ++read.unusable;
        } else if (read.reports.size() == before) {
            read.status = report_failure(failed(name + ": no report in it could be used"));
            ++read.unusable;
        }
    }
    return read;
}

void say_repeated(const RepeatedRuns& repeated)
{
    if (repeated.dropped == 0) return;
    std::fprintf(stderr,
                 "whetstone compare: %zu run%s read again (the same date, figures and machine as "
                 "one read before: a file given twice, or copied into another) counted once; the "
                 "first, %s, is %s\n",
                 repeated.dropped, repeated.dropped == 1 ? "" : "s",
                 printable(repeated.first_repeat, 1000).c_str(),
                 printable(repeated.first_original, 1000).c_str());
}

// Runs of different machines, settings or builds are never pooled: say so.
void say_kept_apart(const std::vector<ReportGroup>& groups)
{
    for (const ReportGroup& group : groups)
        if (!group.split_by.empty())
            std::fprintf(stderr,
                         "whetstone compare: runs of different machines, settings or builds are "
                         "kept apart: %zu run%s as %s\n",
                         group.members.size(), group.members.size() == 1 ? "" : "s",
                         printable(group.name, 300).c_str());
}

// --baseline, counted from 0, when it names one of the `sides` (groups or reports).
Outcome<size_t> baseline_among(const CompareOptions& options, size_t sides, bool grouped)
{
    const int baseline = options.baseline > 0 ? options.baseline : 1;
    if (static_cast<size_t>(baseline) <= sides) return static_cast<size_t>(baseline) - 1;
    const char* what = grouped ? "group" : "report";
    return refused("--baseline " + std::to_string(options.baseline) + ": there " +
                   (sides == 1 ? "is" : "are") + " only " + std::to_string(sides) + " " + what +
                   (sides == 1 ? "" : "s"));
}

// What is compared, and how.
struct Comparison {
    std::vector<StoredReport> reports;
    GroupComparison groups;  // filled when grouped or gated
    bool grouped = false;
    size_t baseline = 0;
};

void write_table(std::ostream& out, const CompareOptions& options, const Comparison& c)
{
    const std::vector<int>& figures =
        options.figures.empty() ? default_table_figures : options.figures;
    if (options.csv) {
        write_comparison_csv(out, c.reports, c.baseline);
    } else if (c.grouped && options.markdown) {
        write_group_markdown(out, c.reports, c.groups, figures, options.group_by);
    } else if (c.grouped) {
        write_group_table(out, c.reports, c.groups, figures, options.group_by);
    } else if (options.markdown) {
        write_comparison_markdown(out, c.reports, c.baseline, figures);
    } else {
        write_comparison_table(out, c.reports, c.baseline, figures);
    }
}

Fallible write_chart(const CompareOptions& options, const Comparison& c, const AtomicFile& chart)
{
    std::ostringstream svg;
    const size_t items = c.grouped ? c.groups.groups.size() : c.reports.size();
    const size_t drawn = c.grouped ? write_svg_dot_plot(svg, c.reports, c.groups)
                                   : write_svg_chart(svg, c.reports, c.baseline);
    if (drawn < items)
        std::fprintf(stderr, "whetstone compare: the chart shows the first %zu of %zu %s\n", drawn,
                     items, c.grouped ? "groups" : "reports");
    if (const Fallible problem = chart.commit(svg.str()))
        return explained(command + ("cannot write " + options.plot_file + ": "), *problem);
    return std::nullopt;
}

// The page shows groups even where the table shows reports: each report is
// then a group of its own.
Fallible write_page(const CompareOptions& options, const Comparison& c, const AtomicFile& page)
{
    GroupComparison single;
    const GroupComparison* comparison = &c.groups;
    if (!c.grouped) {
        std::vector<ReportGroup> groups = group_reports(c.reports, options.group_by);
        const size_t baseline_group = group_of(groups, c.baseline);
        single = compare_groups(c.reports, std::move(groups), baseline_group, options.threshold_pct,
                                options.gate_figure);
        comparison = &single;
    }
    HtmlPage shown;
    shown.reports = &c.reports;
    shown.comparison = comparison;
    shown.baseline_report = c.baseline;
    shown.figures = options.figures.empty() ? default_table_figures : options.figures;
    shown.group_by = options.group_by;
    std::ostringstream html;
    write_html_report(html, shown);
    if (const Fallible problem = page.commit(html.str()))
        return explained(command + ("cannot write " + options.html_file + ": "), *problem);
    return std::nullopt;
}

// --fail-if-slower: each group against the baseline, one line each on
// standard error; the status: 0 passed; 3 a run of a group (the baseline's
// included) failed its self-check, whatever its speed; 4 a group failed;
// else 5 when a group (or the whole comparison: a single group) could not be
// judged.
int gate_status(const std::vector<StoredReport>& reports, const GroupComparison& comparison,
                double pct, int figure)
{
    const std::string name = figure_name(figure);
    bool wrong = false;
    for (const ReportGroup& group : comparison.groups) {
        const size_t failed = failed_self_checks(reports, group);
        if (failed == 0) continue;
        wrong = true;
        std::fprintf(stderr,
                     "whetstone compare: %s: not passed by --fail-if-slower %g: the self-check "
                     "failed in %zu of %zu run%s\n",
                     printable(group.name, 200).c_str(), pct, failed, group.members.size(),
                     group.members.size() == 1 ? "" : "s");
    }
    if (wrong) return exit_wrong_result;
    if (comparison.groups.size() < 2) {
        std::fprintf(stderr,
                     "whetstone compare: %s not judged by --fail-if-slower %g: there is only one "
                     "group (see whetstone compare --help)\n",
                     name.c_str(), pct);
        return exit_not_judged;
    }
    bool failed = false, not_judged = false;
    size_t candidates = 0;
    const ReportGroup& baseline = comparison.groups[comparison.baseline];
    const std::string baseline_machine = machine_identity(reports[baseline.members.front()]);
    if (!baseline.split_by.empty())
        std::fprintf(stderr,
                     "whetstone compare: the baseline's runs were kept apart by what differs "
                     "among them: the groups are judged against %s alone\n",
                     printable(baseline.name, 200).c_str());
    for (size_t g = 0; g < comparison.groups.size(); ++g) {
        if (g == comparison.baseline) continue;
        const ReportGroup& group = comparison.groups[g];
        // The rest of the baseline's own runs are no candidate.
        if (!baseline.split_by.empty() && group.key == baseline.key) {
            std::fprintf(stderr,
                         "whetstone compare: %s: the rest of the baseline's runs, not judged "
                         "against its other part\n",
                         printable(group.name, 200).c_str());
            continue;
        }
        const std::string machine = machine_identity(reports[group.members.front()]);
        if (machine != baseline_machine)
            std::fprintf(stderr,
                         "whetstone compare: %s: on another machine than the baseline (%s, "
                         "against %s): judged all the same\n",
                         printable(group.name, 200).c_str(), printable(machine, 120).c_str(),
                         printable(baseline_machine, 120).c_str());
        ++candidates;
        const GateResult gate = slowdown_gate(comparison.figures[figure].versus[g], pct, name);
        std::fprintf(stderr, "whetstone compare: %s: %s\n",
                     printable(comparison.groups[g].name, 200).c_str(), gate.reason.c_str());
        failed = failed || gate.outcome == GateOutcome::fail;
        not_judged = not_judged || gate.outcome == GateOutcome::not_judged;
    }
    if (candidates == 0) {
        std::fprintf(stderr,
                     "whetstone compare: %s not judged by --fail-if-slower %g: every group is a "
                     "part of the baseline (see whetstone compare --help)\n",
                     name.c_str(), pct);
        return exit_not_judged;
    }
    return failed ? exit_slower : not_judged ? exit_not_judged : exit_success;
}

// --paired: the two groups' runs paired by time, each figure judged pair by
// pair; the table (or Markdown, or CSV) and the gate's status.
int run_paired(const CompareOptions& options, const std::vector<StoredReport>& reports,
               const std::vector<ReportGroup>& groups, int status)
{
    if (groups.size() != 2)
        return report_failure(refused("--paired needs two groups of runs, and there " +
                                      std::string(groups.size() == 1 ? "is " : "are ") +
                                      std::to_string(groups.size())));
    if (options.baseline > 2)
        return report_failure(refused("--baseline " + std::to_string(options.baseline) +
                                      ": there are only 2 groups"));
    const size_t base = options.baseline > 0 ? static_cast<size_t>(options.baseline - 1) : 0;
    const ReportGroup& baseline = groups[base];
    const ReportGroup& other = groups[1 - base];
    const Outcome<std::vector<RunPair>> pairs =
        pair_by_time(reports, baseline.members, other.members);
    if (!pairs) return report_failure(explained(command, pairs.failure()));
    std::vector<FigureSet> a, b;
    FigureSet resolution{};
    for (const RunPair& pair : *pairs) {
        FigureSet x{}, y{};
        for (int k = 0; k < summary_figure_count; ++k) {
            x[static_cast<size_t>(k)] = reports[pair.baseline].figures[k];
            y[static_cast<size_t>(k)] = reports[pair.other].figures[k];
            resolution[static_cast<size_t>(k)] = std::max(
                {resolution[static_cast<size_t>(k)], figure_resolution(reports[pair.baseline], k),
                 figure_resolution(reports[pair.other], k)});
        }
        a.push_back(x);
        b.push_back(y);
    }
    const PairedComparison comparison =
        compare_pairs(a, b, options.threshold_pct, options.gate_figure, resolution);
    const std::string base_name = printable(baseline.name, 60),
                      other_name = printable(other.name, 60);
    std::vector<int> figures = options.figures.empty() ? default_table_figures : options.figures;
    if (options.csv)
        write_csv(std::cout, paired_figures_table(
                                 comparison, base_name, other_name,
                                 std::vector<int>(shown_figure_order,
                                                  shown_figure_order + summary_figure_count)));
    else if (options.markdown)
        write_paired_markdown(std::cout, comparison, base_name, other_name, figures);
    else
        write_paired_comparison(std::cout, comparison, base_name, other_name, figures);
    std::cout.flush();
    if (!std::cout) status = report_failure(failed("cannot write the table to standard output"));
    if (options.fail_if_slower_pct && status == exit_success) {
        const GateResult gate = paired_gate(comparison, *options.fail_if_slower_pct);
        std::fprintf(stderr, "whetstone compare: %s: %s\n", other_name.c_str(),
                     gate.reason.c_str());
        return gate.outcome == GateOutcome::fail         ? exit_slower
               : gate.outcome == GateOutcome::not_judged ? exit_not_judged
                                                         : exit_success;
    }
    return status;
}

}  // namespace

int run_compare(const CompareOptions& options)
{
    AtomicFile chart, page;
    if (const Fallible problem = check_names(options, chart, page)) return report_failure(*problem);
    ReportsRead read = read_reports(options);
    int status = read.status;
    Comparison c;
    c.reports = std::move(read.reports);
    const size_t unusable = read.unusable;
    if (c.reports.empty()) return report_failure(failed("no report to compare"));
    // Without the files it could not use, the groups would be counted
    // otherwise than the files were given: a baseline or a gate would judge
    // the wrong runs.
    if (unusable > 0 && (options.baseline > 0 || options.fail_if_slower_pct.has_value()))
        return report_failure(
            failed(std::string("nothing compared: ") +
                   (unusable == 1 ? "a file" : std::to_string(unusable) + " files") +
                   " given could not be used, and " +
                   (options.fail_if_slower_pct.has_value() ? "--fail-if-slower" : "--baseline") +
                   " counts the groups as the files were given"));
    say_repeated(drop_repeated_runs(c.reports));
    std::vector<ReportGroup> groups = group_reports(c.reports, options.group_by);
    say_kept_apart(groups);
    if (options.paired) return run_paired(options, c.reports, groups, status);
    // Unless two groups are compared and one has runs enough for a test, the
    // table of reports shows every run (groups of one run each are the
    // reports themselves, in order).
    c.grouped = groups.size() > 1 && most_runs(groups) >= minimum_runs_for_test;
    const Outcome<size_t> baseline =
        baseline_among(options, c.grouped ? groups.size() : c.reports.size(), c.grouped);
    if (!baseline) return report_failure(baseline.failure());
    c.baseline = *baseline;
    if (c.grouped || options.fail_if_slower_pct) {
        // The baseline's group is found before the groups are moved away: the
        // order in which a call's arguments are evaluated is the compiler's.
        const size_t baseline_group = c.grouped ? c.baseline : group_of(groups, c.baseline);
        c.groups = compare_groups(c.reports, std::move(groups), baseline_group,
                                  options.threshold_pct, options.gate_figure);
    }
    // A chart on standard output stands there alone; the table goes to
    // standard error.
    std::ostream& table_out =
        is_standard_output_name(options.plot_file) || is_standard_output_name(options.html_file)
            ? std::cerr
            : std::cout;
    write_table(table_out, options, c);
    table_out.flush();
    if (!table_out) status = report_failure(failed("cannot write the table to standard output"));
    if (!options.plot_file.empty()) {
        if (const Fallible problem = write_chart(options, c, chart))
            status = report_failure(*problem);
    }
    if (!options.html_file.empty()) {
        if (const Fallible problem = write_page(options, c, page))
            status = report_failure(*problem);
    }
    if (options.fail_if_slower_pct && status == exit_success)
        status = gate_status(c.reports, c.groups, *options.fail_if_slower_pct, options.gate_figure);
    return status;
}

}  // namespace whetstone
