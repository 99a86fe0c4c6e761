/*
 * Writes a comparison of benchmark runs as one HTML page and reads such a page back into reports.
 * write_html_report calls the section writers in page order, all drawing on the same HtmlPage, and
 * then embeds the reports as JSON through page_data. read_html_report finds that JSON by its start
 * tag, checks its format and version and hands the records to the caller's sink; it does not parse
 * the visible tables. The comparison itself is not stored. report_record and report_from_record
 * are a pair, as are cpu_record and cpu_from_record, and have to change together.
 */
#include "html_report.h"
#include "comparison_table.h"
#include "group_table.h"
#include "html_charts.h"
#include "html_page.h"
#include "markup_text.h"
#include "driver/report_layout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <cstdio>
#include <cstring>

namespace whetstone {

using nlohmann::json;

namespace {

// These three are what a saved page is recognised by: read_html_report looks for the element with
// this id, then requires this format and exactly this version. Changing any of them makes it
// refuse the pages written before.
const char data_format[] = "whetstone compare page";
const int data_version = 1;
const char data_id[] = "whetstone-data";

// Gives markup, already escaped, for writing straight to the stream. Cells and captions of the
// html_table functions take the raw group name instead, since those escape it themselves and a
// second pass would show the entities as text.
std::string group_name(const HtmlPage& page, size_t g)
{
    return markup_text(page.comparison->groups[g].name);
}

// "clang -O3 is 3.1 % slower than gcc -O3 in MWIPS [2.4 %, 3.8 %], p 0.002: slower."
void write_sentences(std::ostream& out, const HtmlPage& page)
{
    const GroupComparison& comparison = *page.comparison;
    const int k = comparison.primary_figure;
    out << "<section aria-labelledby=\"findings\"><h2 id=\"findings\">What the comparison "
           "found</h2>\n";
    // With a single group there is no ratio to put into words, so the section is closed here and
    // the list is never opened.
    if (comparison.groups.size() < 2) {
        out << "<p>There is one group only: nothing to compare it with.</p>\n</section>\n";
        return;
    }
    out << "<ul>\n";
    for (size_t g = 0; g < comparison.groups.size(); ++g) {
        if (g == comparison.baseline) continue;
        // `versus` is indexed by group number, so its positions match `groups` and the baseline
        // has to be skipped by the test above rather than by shifting the index.
        const SampleComparison& c = comparison.figures[k].versus[g];
        out << "<li>";
        write_verdict_sentence(out, group_name(page, g), group_name(page, comparison.baseline), k,
                               c, comparison.threshold_pct);
        out << "</li>\n";
    }
    out << "</ul>\n<p>Brackets: the 95 % interval of the change. The baseline is group "
        << comparison.baseline + 1 << ", " << group_name(page, comparison.baseline)
        << ".</p>\n</section>\n";
}

// Writes one table that describes the groups, then one per figure chosen for the page, then the
// overall ratios. Groups are numbered from 1 throughout, so the number in one table finds the same
// group in the others.
void write_groups_table(std::ostream& out, const HtmlPage& page)
{
    const GroupComparison& comparison = *page.comparison;
    const std::vector<StoredReport>& reports = *page.reports;
    out << "<section aria-labelledby=\"groups\"><h2 id=\"groups\">The groups</h2>\n";
    html_table_start(out, "Groups by " + std::string(group_by_name(page.group_by)),
                     {"Group", "Name", "Runs", "First run", "Last run", "Machine"});
    for (size_t g = 0; g < comparison.groups.size(); ++g) {
        const ReportGroup& group = comparison.groups[g];
        // The dates are the ends of the time order, while the machine is that of the first member
        // as read. front() and back() are taken without a test, so a group must have at least one
        // member.
        const std::vector<size_t> order = members_in_time_order(reports, group);
        html_row(out, {std::to_string(g + 1),
                       group.name + (g == comparison.baseline ? " (baseline)" : ""),
                       std::to_string(group.members.size()),
                       display_date(reports[order.front()].date_text),
                       display_date(reports[order.back()].date_text),
                       machine_label(reports[group.members.front()])});
    }
    html_table_end(out);
    for (int k : page.figures) {
        html_table_start(out, figure_name(k) + " by group",
                         {"Group", "Runs", "Median", "95 % CI of median", "Ratio",
                          "95 % CI of ratio", "p", "Holm p", "Verdict", "Method"});
        for (size_t g = 0; g < comparison.groups.size(); ++g) {
            std::vector<std::string> cells = {std::to_string(g + 1) + ". " +
                                              comparison.groups[g].name};
            // The name goes before these cells and the method after them, so figure_cells has to
            // give the eight from "Runs" to "Verdict", in the order of the headings above.
            for (const std::string& cell : figure_cells(comparison, k, g)) cells.push_back(cell);
            cells.push_back(
                g == comparison.baseline ? "" : method_text(comparison.figures[k].versus[g]));
            html_row(out, cells);
        }
        html_table_end(out);
    }
    // Needs a second group: with the baseline alone the table would have headings and no rows, as
    // the loop skips the baseline.
    if (comparison.groups.size() > 1) {
        html_table_start(
            out,
            "Overall: the ratio of the medians of each run's geometric mean of its eight "
            "loops' rates",
            {"Group", "Ratio", "95 % interval"});
        for (size_t g = 0; g < comparison.groups.size(); ++g) {
            if (g == comparison.baseline) continue;
            const RatioInterval& r = comparison.overall[g].ratio;
            html_row(out,
                     {std::to_string(g + 1) + ". " + comparison.groups[g].name, ratio_text(r.ratio),
                      r.has_interval ? ratio_text(r.low) + " - " + ratio_text(r.high) : "-"});
        }
        html_table_end(out);
    }
    out << "<p>An interval marked * is the range of the runs: fewer than 6 runs cannot give a "
           "95 % interval of the median. Holm p marked ^ was not judged, because the primary "
           "figure shows no clear difference.</p>\n</section>\n";
}

// A figure's dot chart is drawn even for a single group, since it shows the runs themselves. The
// ratio chart is left out then, having nothing to set against the baseline.
void write_charts(std::ostream& out, const HtmlPage& page)
{
    const GroupComparison& comparison = *page.comparison;
    out << "<section aria-labelledby=\"charts\"><h2 id=\"charts\">Every run, and the ratios</h2>\n";
    for (int k : page.figures) {
        out << "<h3>" << markup_text(figure_name(k)) << "</h3>\n";
        write_html_dot_chart(out, *page.reports, comparison, k);
        if (comparison.groups.size() > 1) write_html_ratio_chart(out, *page.reports, comparison, k);
    }
    out << "</section>\n";
}

// The user's --context pairs, "key=value, key=value"; "-" for none.
std::string context_text(const StoredReport& report)
{
    std::string text;
    for (const auto& [key, value] : report.context)
        text += (text.empty() ? "" : ", ") + key + "=" + value;
    return text.empty() ? "-" : text;
}

std::string run_verdict(const StoredReport& report)
{
    // A note counts when it begins with the prefix, and the verdict is the rest of it. compare
    // looks at no more characters than the prefix has, so a note shorter than the prefix does not
    // match. The first match wins.
    for (const std::string& note : report.notes)
        if (note.compare(0, std::strlen(report_note_verdict), report_note_verdict) == 0)
            return note.substr(std::strlen(report_note_verdict));
    return "not stated";
}

// Returns what follows `prefix` in the first note that begins with it. An empty result means
// either no such note or one with nothing after the prefix; the callers treat both as absent.
std::string note_after(const StoredReport& report, const char* prefix)
{
    for (const std::string& note : report.notes)
        if (note.compare(0, std::strlen(prefix), prefix) == 0)
            return note.substr(std::strlen(prefix));
    return "";
}

// Shows the primary figure alone, first as a chart and then as a table. Both follow the order of
// the runs within each group, not one order across the groups, so the date column starts again
// with each group.
void write_time_order(std::ostream& out, const HtmlPage& page)
{
    const GroupComparison& comparison = *page.comparison;
    const std::vector<StoredReport>& reports = *page.reports;
    const int k = comparison.primary_figure;
    out << "<section aria-labelledby=\"time\"><h2 id=\"time\">The runs in time order</h2>\n"
           "<p>A drift or a warm-up shows as a slope or a step along a row.</p>\n";
    write_html_time_chart(out, reports, comparison, k);
    html_table_start(out, "Each run in time order, with its own verdict",
                     {"Group", "Date", "Source", figure_name(k), "Self-check", "Run's verdict"});
    for (size_t g = 0; g < comparison.groups.size(); ++g)
        for (size_t i : members_in_time_order(reports, comparison.groups[g])) {
            const StoredReport& report = reports[i];
            html_row(out,
                     {std::to_string(g + 1), display_date(report.date_text), report_source(report),
                      shown_figure_text(report, k), self_check_text(report), run_verdict(report)});
        }
    html_table_end(out);
    out << "</section>\n";
}

// What tells the groups' runs apart: each row a group, a cell that differs
// from the baseline group's marked.
void write_machines(std::ostream& out, const HtmlPage& page)
{
    const GroupComparison& comparison = *page.comparison;
    const std::vector<StoredReport>& reports = *page.reports;
    // A group is described by its first member, so differences among its other members do not show
    // here. The seven texts must keep the order of the headings after "Group", and they are raw,
    // to be escaped when written. A run without notes on its settings reads "standard", not "-".
    auto described = [&](size_t g) {
        const StoredReport& r = reports[comparison.groups[g].members.front()];
        return std::vector<std::string>{r.cpu_line.empty() ? "-" : r.cpu_line,
                                        r.os_line.empty() ? "-" : r.os_line,
                                        r.host.empty() ? "-" : r.host,
                                        build_text(r.build).empty() ? "-" : build_text(r.build),
                                        notes_text(r).empty() ? "standard" : notes_text(r),
                                        r.label.empty() ? "-" : r.label,
                                        context_text(r)};
    };
    out << "<section aria-labelledby=\"machines\"><h2 id=\"machines\">Machines and builds</h2>\n"
           "<p>A cell marked &#8800; differs from the baseline group's.</p>\n";
    html_table_start(
        out, "The machine, the build and the settings of each group",
        {"Group", "Processor", "System", "Host", "Build", "Settings", "Label", "Context"});
    const std::vector<std::string> baseline = described(comparison.baseline);
    for (size_t g = 0; g < comparison.groups.size(); ++g) {
        const std::vector<std::string> cells = described(g);
        // Rows are written by hand because html_row puts its attribute on the whole row and could
        // not mark a single cell.
        out << "<tr><td>" << g + 1 << ". " << group_name(page, g) << "</td>";
        for (size_t c = 0; c < cells.size(); ++c) {
            // Compares the full texts, before escaping. The baseline's own row is compared with
            // itself and so has no marks.
            if (cells[c] != baseline[c])
                out << "<td class=\"differs\">&#8800; " << markup_text(cells[c]) << "</td>";
            else
                out << "<td>" << markup_text(cells[c]) << "</td>";
        }
        out << "</tr>\n";
    }
    html_table_end(out);
    out << "</section>\n";
}

// The ratios here are to one report, page.baseline_report, not to the median of the baseline group
// as in the tables above. Its index counts from 0 and is shown from 1.
void write_every_figure(std::ostream& out, const HtmlPage& page)
{
    const MarkupTable table = comparison_csv_table(*page.reports, page.baseline_report);
    std::vector<std::string> headings;
    for (const MarkupColumn& column : table.columns) headings.push_back(column.heading);
    out << "<section aria-labelledby=\"figures\"><h2 id=\"figures\">Every figure of every "
           "run</h2>\n<p>The values of <code>whetstone compare --csv</code>: each report's "
           "figures, and their ratios to report "
        << page.baseline_report + 1 << ".</p>\n";
    html_table_start(out, "Every figure of every run", headings);
    for (const std::vector<std::string>& row : table.rows) html_row(out, row, " class=\"csv\"");
    html_table_end(out);
    out << "</section>\n";
}

// The runs of --each-cpu: a cell per CPU with its MWIPS and how far it lies
// from its group's median, shaded by that distance.
void write_each_cpu(std::ostream& out, const HtmlPage& page)
{
    const GroupComparison& comparison = *page.comparison;
    const std::vector<StoredReport>& reports = *page.reports;
    // The whole section, heading included, is left out unless at least one run carries a note of
    // its CPU.
    bool any = false;
    for (const StoredReport& r : reports) any = any || !note_after(r, report_note_cpu).empty();
    if (!any) return;
    out << "<section aria-labelledby=\"each-cpu\"><h2 id=\"each-cpu\">Each CPU</h2>\n"
           "<p>Each run of <code>--each-cpu</code>: its CPU, its MWIPS and its distance from the "
           "group's median; the further below, the darker.</p>\n";
    for (size_t g = 0; g < comparison.groups.size(); ++g) {
        // Uses the MWIPS figure whatever the primary figure is, because the cells show MWIPS. The
        // median is that of the whole group, including runs without a CPU note, which get no cell.
        const double median = comparison.figures[mwips_figure].medians[g].median;
        std::string cells;
        for (size_t i : comparison.groups[g].members) {
            const std::string cpu = note_after(reports[i], report_note_cpu);
            if (cpu.empty()) continue;
            const double mwips = reports[i].figures[mwips_figure];
            // The test is false for a median of zero and for NaN alike; either makes the distance
            // NaN, shown as "-", instead of dividing by it.
            const double off = median > 0 ? (mwips / median - 1) * 100 : NAN;
            // Each per cent below the median takes 8 points off a lightness of 97 %, up to 40: 2.5
            // % below gives 77 %, and 5 % or more below stops at 57 %. At or above the median the
            // shade is 0. The finite test comes first because converting NaN to int is undefined.
            const int shade =
                std::isfinite(off) ? static_cast<int>(std::clamp(-off * 8, 0.0, 40.0)) : 0;
            char text[64];
            std::snprintf(text, sizeof text, "%+.1f\u00a0%%", off);
            // The CPU is the note's text up to its first comma. Without a comma find gives npos,
            // and substr then takes the whole text.
            cells += "<li style=\"background:hsl(30,90%," + std::to_string(97 - shade) +
                     "%)\">CPU " + markup_text(cpu.substr(0, cpu.find(',')), 40) + ": " +
                     markup_text(shown_figure_text(reports[i], mwips_figure)) + " (" +
                     (std::isfinite(off) ? text : "-") + ")</li>";
        }
        // A group with no CPU runs gets no heading, even when the section is shown for the sake of
        // another group.
        if (cells.empty()) continue;
        out << "<h3>" << g + 1 << ". " << group_name(page, g) << "</h3>\n<ul class=\"cpus\">"
            << cells << "</ul>\n";
    }
    out << "</section>\n";
}

// The median of the ranks' MWIPS that are numbers; NaN for none.
double ranks_median(const std::vector<StoredRank>& ranks)
{
    std::vector<double> values;
    for (const StoredRank& rank : ranks)
        if (std::isfinite(rank.mwips)) values.push_back(rank.mwips);
    // NaN rather than 0, so that the callers' `median > 0` tests fail and the distances stay "-".
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count takes the mean of the two middle values: for 10, 20, 30, 40 that is positions
    // 1 and 2, giving 25.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `estimate` qualifies only the slow flag and is not shown by itself. A rank that is both slow and
// differing reads "slow, results differed".
std::string rank_flags(const StoredRank& rank)
{
    std::string flags;
    if (rank.slow) flags = rank.estimate ? "slow (estimate)" : "slow";
    if (rank.differed) flags += (flags.empty() ? "" : ", ") + std::string("results differed");
    return flags.empty() ? "-" : flags;
}

// Each rank of each cluster run whose document gives them: its host, CPU,
// MWIPS and distance from the job's median, then the ranks by host.
void write_rank_records(std::ostream& out, const HtmlPage& page)
{
    for (const StoredReport& r : *page.reports) {
        if (r.rank_records.empty()) continue;
        const double median = ranks_median(r.rank_records);
        out << "<h3>" << markup_text(report_source(r)) << "</h3>\n";
        html_table_start(out, "Each rank of " + report_source(r),
                         {"Rank", "Host", "CPU", "MWIPS", "From median", "CPU share", "Flags"});
        for (const StoredRank& rank : r.rank_records) {
            // Each text starts as "-" and is overwritten when its value is known, so an absent
            // value needs no branch of its own.
            char mwips[32] = "-", off[32] = "-", share[32] = "-";
            if (std::isfinite(rank.mwips)) std::snprintf(mwips, sizeof mwips, "%.1f", rank.mwips);
            if (std::isfinite(rank.mwips) && median > 0)
                std::snprintf(off, sizeof off, "%+.1f\u00a0%%", (rank.mwips / median - 1) * 100);
            // The share is stored as a fraction, so 0.985 is shown as 98.5 %.
            if (rank.cpu_share)
                std::snprintf(share, sizeof share, "%.1f\u00a0%%", *rank.cpu_share * 100);
            html_row(out, {std::to_string(rank.rank), rank.host.empty() ? "-" : rank.host,
                           rank.cpu ? std::to_string(*rank.cpu) : "-", mwips, off, share,
                           rank_flags(rank)});
        }
        html_table_end(out);
        write_html_rank_chart(out, r.rank_records, median);
    }
}

// Any one trace makes a report a cluster run: a count of ranks, a list of differing or slow ranks,
// records of single ranks, or the note on ranks. They are tested separately because a report may
// hold some of them without the others. write_ranks uses this both to decide on the section and to
// choose its rows.
bool cluster_run(const StoredReport& r)
{
    return r.ranks || !r.differing_ranks.empty() || !r.slow_ranks.empty() ||
           !r.rank_records.empty() || !note_after(r, report_note_ranks).empty();
}

// Each cluster run: its ranks (the report's line where it has one), which
// ranks differed and which were slow.
void write_ranks(std::ostream& out, const HtmlPage& page)
{
    bool any = false;
    for (const StoredReport& r : *page.reports) any = any || cluster_run(r);
    if (!any) return;
    out << "<section aria-labelledby=\"ranks\"><h2 id=\"ranks\">Cluster ranks</h2>\n";
    html_table_start(out, "The ranks of each cluster run",
                     {"Source", "Ranks", "Ranks that differed", "Self-check"});
    for (const StoredReport& r : *page.reports) {
        if (!cluster_run(r)) continue;
        // The report's own words come first; the bare count stands in when there is no such note,
        // and "-" when there is neither.
        std::string ranks = note_after(r, report_note_ranks);
        if (ranks.empty() && r.ranks) ranks = std::to_string(*r.ranks);
        std::string differed;
        for (int rank : r.differing_ranks)
            differed += (differed.empty() ? "" : ", ") + std::to_string(rank);
        html_row(out, {report_source(r), ranks.empty() ? "-" : ranks,
                       differed.empty() ? "none" : differed, self_check_text(r)});
    }
    html_table_end(out);
    // Follows the summary table and stays inside this section, since it writes headings and tables
    // of its own but no section.
    write_rank_records(out, page);
    out << "</section>\n";
}

// The threshold and the minimum number of runs are taken from the values in use. The 0.05, the 95
// % and the 6 runs are words of the text and have to be edited here when the rules behind them
// change.
void write_how_to_read(std::ostream& out, const GroupComparison& comparison)
{
    out << "<section aria-labelledby=\"reading\"><h2 id=\"reading\">How to read this</h2>\n<ul>\n"
           "<li><strong>Median and its interval</strong>: the middle run of a group, and the "
           "range that holds the true median with 95 % confidence, without assuming a "
           "distribution. Below 6 runs only the range of the runs can be given.</li>\n"
           "<li><strong>Ratio</strong>: a group's median over the baseline group's; above 1 is "
           "faster. Its interval is a bootstrap 95 % interval (BCa where it is defined).</li>\n"
           "<li><strong>p</strong>: the two-sided Mann-Whitney U test, exact up to about 50 runs "
           "a side: how often groups that do not differ would look at least this different. "
           "<strong>Holm p</strong> adjusts the other figures' p among themselves.</li>\n"
           "<li><strong>Verdict</strong>: <em>faster</em> or <em>slower</em> only when the "
           "ratio's interval excludes 1, p is below 0.05 and the change is at least the "
           "threshold ("
        << html_percent(comparison.threshold_pct)
        << "); otherwise <em>no clear difference</em>; <em>too few runs</em> below "
        << minimum_runs_for_test
        << " runs a side. Runs are assumed independent: interleave the runs of the two sides "
           "rather than running one side after the other.</li>\n"
           "<li><strong>A run's verdict</strong>: <em>valid</em>, or <em>estimate</em> with its "
           "reasons (a short target time, a spread or a clock that moved, other work on the "
           "CPUs); a self-check other than ok means the run computed wrongly.</li>\n"
           "</ul>\n</section>\n";
}

// A missing line becomes null, which cpu_from_record reads as none. The two enumerations are
// stored as integers, so their numeric values are part of the saved format: renumbering them would
// change the meaning of pages already written.
json cpu_record(const std::optional<CpuLine>& cpu)
{
    if (!cpu) return json();
    return json{{"form", static_cast<int>(cpu->form)},
                {"vendor", cpu->vendor},
                {"features_code", cpu->features_code},
                {"model_code", cpu->model_code},
                {"mhz", cpu->mhz},
                {"clock_source", static_cast<int>(cpu->clock_source)},
                {"type", cpu->type}};
}

// Unknown values are written as null instead of being left out, so that every record has the same
// keys. The reader turns a null MWIPS back into NaN and a null CPU or share back into none.
json rank_records(const std::vector<StoredRank>& ranks)
{
    json records = json::array();
    for (const StoredRank& rank : ranks)
        records.push_back(json{{"rank", rank.rank},
                               {"host", rank.host},
                               {"cpu", rank.cpu ? json(*rank.cpu) : json()},
                               {"mwips", std::isfinite(rank.mwips) ? json(rank.mwips) : json()},
                               {"cpu_share", rank.cpu_share ? json(*rank.cpu_share) : json()},
                               {"slow", rank.slow},
                               {"estimate", rank.estimate},
                               {"differed", rank.differed}});
    return records;
}

// Turns one report into the object that report_from_record reads. A key added here has no effect
// on reading back until it is read there too, and a renamed key is taken as missing. The optional
// numbers become null when unset.
json report_record(const StoredReport& r)
{
    json figures = json::array(), texts = json::array();
    for (int k = 0; k < summary_figure_count; ++k) {
        // A figure that is NaN or infinite comes out as null when the JSON library writes it, and
        // is read back as NaN. The position is kept either way, which matters because figures are
        // matched by index.
        figures.push_back(r.figures[k]);
        texts.push_back(r.figure_texts[k]);
    }
    return json{{"file", r.file},
                {"line", r.line},
                {"run_index", r.run_index},
                {"date", r.date_text},
                {"notes", r.notes},
                {"label", r.label},
                {"host", r.host},
                {"build",
                 {{"compiler", r.build.compiler},
                  {"flags", r.build.flags},
                  {"target", r.build.target},
                  {"extended_precision", r.build.extended_precision}}},
                {"target_seconds", r.target_seconds ? json(*r.target_seconds) : json()},
                {"threads", r.threads ? json(*r.threads) : json()},
                {"ranks", r.ranks ? json(*r.ranks) : json()},
                {"other_notes", r.other_notes},
                {"cpu", cpu_record(r.cpu)},
                {"figures", figures},
                {"figure_texts", texts},
                {"self_check", static_cast<int>(r.self_check)},
                {"differing_tests", r.differing_tests},
                {"differing_threads", r.differing_threads},
                {"differing_ranks", r.differing_ranks},
                {"slow_ranks", r.slow_ranks},
                {"estimated_slow_ranks", r.estimated_slow_ranks},
                {"rank_records", rank_records(r.rank_records)},
                {"estimate", r.estimate},
                {"context", r.context},
                {"has_system_lines", r.has_system_lines},
                {"os_line", r.os_line},
                {"cpu_line", r.cpu_line}};
}

std::string page_data(const HtmlPage& page)
{
    json reports = json::array();
    for (const StoredReport& r : *page.reports) reports.push_back(report_record(r));
    const json data{{"format", data_format}, {"version", data_version}, {"reports", reports}};
    return data.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

// Reads the baseline group's name at once, so the comparison must have at least one group. The
// sections go out in the order of the calls, and the data is embedded last, after everything
// visible.
void write_html_report(std::ostream& out, const HtmlPage& page)
{
    const GroupComparison& comparison = *page.comparison;
    const size_t runs = page.reports->size();
    std::string title = "Whetstone comparison";
    const std::string& baseline_name = comparison.groups[comparison.baseline].name;
    // With two groups the title names both, the other one being index 1 when the baseline is 0,
    // else index 0. With more it gives their number without the baseline: four groups read "3
    // groups against" the baseline's name. A single group leaves the title bare. The title is raw
    // text here, as html_page_start escapes it.
    if (comparison.groups.size() == 2)
        title += ": " + comparison.groups[comparison.baseline == 0 ? 1 : 0].name + " against " +
                 baseline_name;
    else if (comparison.groups.size() > 2)
        title += ": " + std::to_string(comparison.groups.size() - 1) + " groups against " +
                 baseline_name;
    html_page_start(out, title);
    out << "<p>" << runs << (runs == 1 ? " run" : " runs") << " in " << comparison.groups.size()
        << (comparison.groups.size() == 1 ? " group" : " groups") << " by "
        << group_by_name(page.group_by) << "; the threshold is "
        << html_percent(comparison.threshold_pct) << "; the primary figure is "
        << markup_text(figure_name(comparison.primary_figure)) << ".</p>\n";
    write_sentences(out, page);
    write_groups_table(out, page);
    write_charts(out, page);
    write_time_order(out, page);
    write_machines(out, page);
    write_every_figure(out, page);
    write_each_cpu(out, page);
    write_ranks(out, page);
    write_how_to_read(out, comparison);
    out << "<p>Made by <code>whetstone compare --html</code>; <code>whetstone compare</code> "
           "reads this page back.</p>\n";
    html_page_end(out, data_id, page_data(page));
}

// Only a quick look at the first character that is not white space: any text that begins with '<'
// passes, whether or not it is a page of this program. read_html_report makes that distinction and
// warns.
bool starts_as_html(const std::string& head)
{
    const size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string::npos && head[first] == '<';
}

namespace {

// A missing key and a value that is not a string both give "", so the callers need no test of
// their own. The limit is passed on to printable.
std::string text_member(const json& record, const char* key, size_t limit)
{
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? printable(found->get<std::string>(), limit)
                                                       : "";
}

// Elements that are not integers are dropped without a warning, so the result can be shorter than
// the stored array. A missing key or a value that is no array gives an empty vector.
template <class Number>
std::vector<Number> numbers_member(const json& record, const char* key)
{
    std::vector<Number> numbers;
    const auto found = record.find(key);
    if (found == record.end() || !found->is_array()) return numbers;
    for (const json& value : *found)
        if (value.is_number_integer()) numbers.push_back(value.get<Number>());
    return numbers;
}

// A count from 0 to a million, else none.
std::optional<int> whole_member(const json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number_integer()) return std::nullopt;
    // The range is tested in the wider type, before the conversion to int could change the value.
    const long long value = found->get<long long>();
    if (value < 0 || value > 1000000) return std::nullopt;
    return static_cast<int>(value);
}

// Reverses cpu_record. Anything but an object, including the null written for a missing line,
// gives none; inside an object, a bad member falls back by itself and the rest is kept.
std::optional<CpuLine> cpu_from_record(const json& record)
{
    const auto found = record.find("cpu");
    if (found == record.end() || !found->is_object()) return std::nullopt;
    const json& cpu = *found;
    CpuLine line;
    // The fallback 2 leads to `other`, as does any number but 0 and 1, so an unknown form is never
    // taken for an identified processor. The clock source likewise falls back to `none`.
    const int form = whole_member(cpu, "form").value_or(2);
    line.form = form == 0   ? CpuLineForm::identified
                : form == 1 ? CpuLineForm::type
                            : CpuLineForm::other;
    const int source = whole_member(cpu, "clock_source").value_or(0);
    line.clock_source = source == 1   ? ClockSource::time_stamp_counter
                        : source == 2 ? ClockSource::cpufreq_maximum
                        : source == 3 ? ClockSource::timed_additions
                                      : ClockSource::none;
    // snprintf bounds the copy to the fixed array and ends it with a zero even when the text is
    // longer.
    std::snprintf(line.vendor, sizeof line.vendor, "%s",
                  text_member(cpu, "vendor", system_line_size - 1).c_str());
    std::snprintf(line.type, sizeof line.type, "%s",
                  text_member(cpu, "type", system_line_size - 1).c_str());
    // Pairs each key with the field it fills, so one check serves all three numbers. A value that
    // is negative, fractional or above UINT32_MAX is passed over, and the field keeps what CpuLine
    // started with.
    for (auto [key, code] :
         {std::pair<const char*, uint32_t*>{"features_code", &line.features_code},
          {"model_code", &line.model_code},
          {"mhz", &line.mhz}}) {
        const auto value = cpu.find(key);
        if (value != cpu.end() && value->is_number_unsigned() &&
            value->get<unsigned long long>() <= UINT32_MAX)
            *code = static_cast<uint32_t>(value->get<unsigned long long>());
    }
    return line;
}

StoredReport report_from_record(const json& record, const std::string& file)
{
    StoredReport r;
    // The name stored in the record wins over the page's own, so a run read back still points to
    // the report it came from. The page's name is used when the record has none.
    r.file = record.contains("file") && record["file"].is_string()
                 ? record["file"].get<std::string>()
                 : file;
    if (record.contains("line") && record["line"].is_number_integer())
        r.line = record["line"].get<long>();
    if (record.contains("run_index") && record["run_index"].is_number_integer())
        r.run_index = record["run_index"].get<int>();
    r.date_text = text_member(record, "date", 64);
    if (record.contains("notes") && record["notes"].is_array())
        for (const json& note : record["notes"])
            if (note.is_string()) r.notes.push_back(printable(note.get<std::string>(), 4096));
    r.label = label_text(text_member(record, "label", 400));
    r.host = text_member(record, "host", 256);
    if (const auto build = record.find("build"); build != record.end() && build->is_object()) {
        r.build.compiler = text_member(*build, "compiler", 200);
        r.build.flags = text_member(*build, "flags", 200);
        r.build.target = text_member(*build, "target", 200);
        r.build.extended_precision = text_member(*build, "extended_precision", 64);
    }
    if (const auto seconds = record.find("target_seconds");
        seconds != record.end() && seconds->is_number())
        r.target_seconds = seconds->get<double>();
    r.threads = whole_member(record, "threads");
    r.ranks = whole_member(record, "ranks");
    r.other_notes = whole_member(record, "other_notes").value_or(0);
    r.cpu = cpu_from_record(record);
    // Null pointers stand for missing arrays. Together with the index test in the loop, this lets
    // an array be absent, too short or of mixed types: each figure that cannot be read becomes
    // NaN, and its text keeps its initial value.
    const json* figures = record.contains("figures") ? &record["figures"] : nullptr;
    const json* texts = record.contains("figure_texts") ? &record["figure_texts"] : nullptr;
    for (int k = 0; k < summary_figure_count; ++k) {
        const size_t at = static_cast<size_t>(k);
        r.figures[k] =
            figures && figures->is_array() && at < figures->size() && (*figures)[at].is_number()
                ? (*figures)[at].get<double>()
                : NAN;
        if (texts && texts->is_array() && at < texts->size() && (*texts)[at].is_string())
            r.figure_texts[k] = printable((*texts)[at].get<std::string>(), 40);
    }
    const int check = record.value("self_check", static_cast<int>(SelfCheck::unknown));
    // The numbers match the cast in report_record, and any other value counts as unknown, never as
    // passed.
    r.self_check = check == 0   ? SelfCheck::passed
                   : check == 1 ? SelfCheck::differed
                                : SelfCheck::unknown;
    r.differing_tests = numbers_member<int>(record, "differing_tests");
    r.differing_threads = numbers_member<int>(record, "differing_threads");
    r.differing_ranks = numbers_member<int>(record, "differing_ranks");
    r.slow_ranks = numbers_member<int>(record, "slow_ranks");
    r.estimated_slow_ranks = numbers_member<int>(record, "estimated_slow_ranks");
    r.estimate = record.value("estimate", false);
    if (const auto ranks = record.find("rank_records"); ranks != record.end() && ranks->is_array())
        for (const json& rank : *ranks) {
            // Ranks beyond most_stored_ranks are dropped, as are elements that are no objects. The
            // limit applies to the records kept, so a skipped element does not use up a place.
            if (!rank.is_object() || r.rank_records.size() >= most_stored_ranks) continue;
            StoredRank read;
            read.rank = whole_member(rank, "rank").value_or(0);
            read.host = text_member(rank, "host", 64);
            read.cpu = whole_member(rank, "cpu");
            const auto mwips = rank.find("mwips");
            read.mwips = mwips != rank.end() && mwips->is_number() ? mwips->get<double>() : NAN;
            if (const auto share = rank.find("cpu_share");
                share != rank.end() && share->is_number())
                read.cpu_share = share->get<double>();
            // True only for a JSON true; a missing key, a number or a string counts as false.
            const auto flag = [&rank](const char* key) {
                const auto value = rank.find(key);
                return value != rank.end() && value->is_boolean() && value->get<bool>();
            };
            read.slow = flag("slow");
            read.estimate = flag("estimate");
            read.differed = flag("differed");
            r.rank_records.push_back(std::move(read));
        }
    // Context is stored as an array of two-element arrays, which keeps the order of the pairs. An
    // element of another shape is skipped, and at most 64 pairs are kept.
    if (const auto context = record.find("context"); context != record.end() && context->is_array())
        for (const json& pair : *context)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string() &&
                r.context.size() < 64)
                r.context.emplace_back(printable(pair[0].get<std::string>(), 200),
                                       printable(pair[1].get<std::string>(), 200));
    r.has_system_lines = record.value("has_system_lines", false);
    r.os_line = text_member(record, "os_line", 1024);
    r.cpu_line = text_member(record, "cpu_line", 1024);
    return r;
}

}  // namespace

void read_html_report(const std::string& text, const std::string& file, const ReportSink& on_report,
                      const WarningSink& on_warning)
{
    const std::string data_start = html_data_start(data_id);
    const size_t start = text.find(data_start);
    // A start tag that is not found carries npos through `from` and `end`, so the one test below
    // covers both a missing start and a missing end tag. When it is found, the search for the end
    // begins after it and stops at the first closing tag, which is why the JSON itself must not
    // contain one.
    const size_t from = start == std::string::npos ? start : start + data_start.size();
    const size_t end = start == std::string::npos ? start : text.find("</script>", from);
    if (end == std::string::npos) {
        on_warning(ReadWarning{file, 0, "skipped: a page without the data of a comparison"});
        return;
    }
    try {
        const json data = json::parse(text.substr(from, end - from));
        if (!data.is_object() || data.value("format", "") != data_format ||
            !data.contains("reports") || !data["reports"].is_array()) {
            on_warning(ReadWarning{file, 0, "skipped: the page's data is not a comparison's"});
            return;
        }
        // The version has to match exactly. A page without one reads as 0 and is refused in the
        // same way.
        if (data.value("version", 0) != data_version) {
            on_warning(ReadWarning{file, 0, "skipped: the page's data is of another version"});
            return;
        }
        // Reports are handed on one at a time, as they are read. If a later record throws, the
        // reports before it have already reached the caller and stay there, although the warning
        // below says the page was skipped. Elements that are no objects are passed over without a
        // warning.
        for (const json& record : data["reports"])
            if (record.is_object()) on_report(report_from_record(record, file));
    } catch (const json::exception& failure) {
        // Catches text that does not parse as well as members whose type the library's value()
        // cannot convert, so neither ends the caller's reading of further inputs.
        on_warning(ReadWarning{file, 0,
                               "skipped: the page's data cannot be read (" +
                                   printable(failure.what(), 160) + ")"});
    }
}

}  // namespace whetstone
