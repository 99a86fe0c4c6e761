/*
 * Writes one finished AbResult in five forms: plain table, Markdown, CSV, JSON and an HTML page.
 * The writers only read the result, and expect finish_ab_result to have run, since they use its
 * kept rounds, ratios and comparisons. Plain, Markdown and HTML output share rounds_table,
 * settings_line, waited_line and problem_lines, so a change there shows in all three; CSV and JSON
 * walk the runs themselves. The HTML page ends with the document that write_ab_json makes,
 * embedded whole. Run lists are indexed from 0, while kept and dropped rounds are numbered from 1.
 */
#include "ab_writers.h"
#include "compare/comparison_table.h"
#include "compare/group_table.h"
#include "compare/html_charts.h"
#include "compare/html_page.h"
#include "compare/markup_text.h"
#include "compare/paired_table.h"
#include "stats/numbers.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace whetstone {

using nlohmann::json;
using namespace std::string_literals;

namespace {

// The figures the tables show: MWIPS, then the other ten.
std::vector<int> all_figures()
{
    // Copies the order in which figures are shown. CSV and JSON do not use it: they go through the
    // figures by plain index.
    return std::vector<int>(shown_figure_order, shown_figure_order + summary_figure_count);
}

// A failed run has no figure to show. A failed self-check keeps its figure but is marked, because
// the time was measured even though the results were wrong.
std::string run_text(const AbRun& run)
{
    if (!run.ok) return "failed";
    return value_text(run.figures[mwips_figure]) + (run.self_check_passed ? "" : " (wrong)");
}

// Every round in the order run: each side's MWIPS and its ratios to the first.
MarkupTable rounds_table(const AbResult& result)
{
    // The cells of a row are pushed in the same order as the columns are added here: round, order,
    // a figure per side, a ratio per side after the first, kept. Two sides make 6 columns and
    // three make 8; a column added here needs its cell below.
    MarkupTable table;
    table.add_column("Round", true);
    table.add_column("Order");
    for (const AbSide& side : result.sides) table.add_column(side_name(side) + " MWIPS", true);
    for (size_t s = 1; s < result.sides.size(); ++s)
        table.add_column(side_name(result.sides[s]) + "/A", true);
    table.add_column("Kept");
    for (size_t r = 0; r < static_cast<size_t>(result.rounds_done); ++r) {
        std::vector<std::string> row = {std::to_string(r + 1)};
        std::string order;
        for (size_t s : result.orders[r])
            order += (order.empty() ? "" : " ") + side_name(result.sides[s]);
        row.push_back(order);
        // Figures stand in side order, whatever order the round ran in, so a column always belongs
        // to one side; the Order cell tells which ran first.
        for (const AbSide& side : result.sides) row.push_back(run_text(side.runs[r]));
        // Starts at 1 because entry 0 is the baseline's and holds NaN. A pair with a failed run
        // also holds NaN, which ratio_text is given as it is.
        for (size_t s = 1; s < result.sides.size(); ++s)
            row.push_back(ratio_text(result.round_ratios[r][s]));
        bool kept = false;
        // kept_rounds holds round numbers from 1, while r counts from 0, hence the + 1.
        for (int k : result.kept_rounds) kept = kept || k == static_cast<int>(r) + 1;
        row.push_back(kept ? "yes" : "dropped");
        table.rows.push_back(row);
    }
    return table;
}

// A build that names no compiler still shows its flags, as "build not stated, " and the flags.
std::string build_text(const AbSide& side)
{
    std::string text = side.compiler.empty() ? "build not stated" : side.compiler;
    if (!side.flags.empty()) text += ", " + side.flags;
    return text;
}

// What went wrong or was less than clean: failed runs, wrong results,
// estimates, dropped rounds; each a line.
std::vector<std::string> problem_lines(const AbResult& result)
{
    // Lines come side by side and, within a side, round by round; the dropped rounds follow at the
    // end. A failed run therefore shows up twice: once as the run's failure and once as the reason
    // its round was dropped.
    std::vector<std::string> lines;
    for (const AbSide& side : result.sides) {
        for (const AbRun& run : side.runs) {
            const std::string where = side_name(side) + ", round " + std::to_string(run.round);
            if (!run.ok) {
                lines.push_back(where + ": the run failed: " + run.failure);
                // A failed run has no self-check or reasons worth reporting, so its failure is its
                // only line.
                continue;
            }
            if (!run.self_check_passed) {
                // Joins the numbers of the differing tests, so 3 and 7 read "tests 3,7".
                std::string tests;
                for (int t : run.differing_tests)
                    tests += (tests.empty() ? "" : ",") + std::to_string(t);
                lines.push_back(where + ": the self-check failed (tests " + tests +
                                "): this build computes wrongly");
            }
            // Separate from the self-check above: one run can be both wrong and an estimate, and
            // then gives two lines.
            const std::vector<std::string>& reasons = run.other_reasons;
            if (!reasons.empty()) {
                std::string text;
                for (const std::string& r : reasons) text += (text.empty() ? "" : "; ") + r;
                lines.push_back(where + ": estimate: " + text);
            }
        }
    }
    for (const AbDropped& dropped : result.dropped)
        lines.push_back("Round " + std::to_string(dropped.round) +
                        " dropped from the pairs: " + dropped.why);
    return lines;
}

std::string settings_line(const AbResult& result)
{
    const AbSettings& s = result.settings;
    char text[400];
    // The second number is the rounds asked for, not those done: a session of 10 stopped after 6
    // good rounds reads "6 of 10 rounds kept". The seed is named only for a random order, as the
    // alternate one does not depend on it. The temporary string behind c_str() lives until the
    // call is over.
    std::snprintf(text, sizeof text, "%d of %d rounds kept, %g s runs, %s order%s, CPU %d%s",
                  static_cast<int>(result.kept_rounds.size()), s.rounds, s.seconds,
                  round_order_name(s.order),
                  s.order == RoundOrder::random ? (", seed " + std::to_string(s.seed)).c_str() : "",
                  s.cpu, s.cpu_chosen ? " (chosen)" : "");
    return text;
}

std::string waited_line(const AbResult& result)
{
    char text[200];
    int runs = 0;
    // The + 1 is the side's calibration, which is not among its runs: two sides and 10 rounds make
    // 2 * (10 + 1) = 22 runs.
    for (const AbSide& side : result.sides) runs += static_cast<int>(side.runs.size()) + 1;
    std::snprintf(text, sizeof text, "Waited %.0f s for %d runs (%zu calibrations and %d rounds)",
                  result.seconds_waited, runs, result.sides.size(), result.rounds_done);
    return text;
}

json figures_json(const FigureSet& figures)
{
    json out = json::object();
    for (int k = 0; k < summary_figure_count; ++k) {
        const double v = figures[static_cast<size_t>(k)];
        // JSON has no NaN or infinity, so such a figure becomes null. Its key stays, so a reader
        // finds the same keys in every summary.
        out[summary_figure_keys[k]] = std::isfinite(v) ? json(v) : json();
    }
    return out;
}

// The same rule for a single value: null when it is not finite.
json number(double v)
{
    return std::isfinite(v) ? json(v) : json();
}

json run_json(const AbRun& run)
{
    // These six keys are there for every run. A negative exit status and signal 0 mean that there
    // was none and become null.
    json out = {{"round"s, run.round},
                {"position"s, run.position},
                {"ok"s, run.ok},
                {"failure"s, run.ok ? json() : json(run.failure)},
                {"exit_status"s, run.exit_status >= 0 ? json(run.exit_status) : json()},
                {"signal"s, run.signal_number ? json(run.signal_number) : json()}};
    // A failed run ends here, without passes, figures or verdict, so a reader must look at "ok"
    // before using those keys. This holds for a calibration as well.
    if (!run.ok) return out;
    out["date"s] = run.date;
    out["passes"s] = run.passes;
    out["passes_given"s] = run.passes_given;
    out["total_seconds"s] = number(run.seconds);
    out["mwips"s] = number(run.figures[mwips_figure]);
    out["summary"s] = figures_json(run.figures);
    out["self_check"s] = {{"passed"s, run.self_check_passed},
                          {"differing_tests"s, run.differing_tests}};
    out["verdict"s] = {{"result"s, run.valid ? "valid" : "estimate"}, {"reasons"s, run.reasons}};
    return out;
}

json trend_json(const Trend& t)
{
    return {{"p"s, number(t.p)},
            {"pct_per_round"s, number(t.pct_per_round)},
            {"pct_over_rounds"s, number(t.pct_over_rounds)},
            {"trends"s, t.trends}};
}

// One entry for each figure, under the same keys as a run's summary. Values that do not apply are
// written as null, not left out, so the entries all have the same shape.
json comparison_json(const PairedComparison& c)
{
    json figures = json::object();
    for (int k = 0; k < summary_figure_count; ++k) {
        const PairedFigure& f = c.figures[k];
        const SampleComparison& s = f.comparison;
        // Kept one by one, with null where a ratio is not finite, so that the list keeps its
        // length and positions.
        std::vector<json> ratios;
        for (double r : f.ratios) ratios.push_back(number(r));
        // The interval's ends are null unless the comparison has an interval. The adjusted p is
        // null for the primary figure, which is not part of the adjustment among the others. The
        // gated flag read here belongs to the figure's comparison; it is not the --fail-if-slower
        // flag of AbVersus.
        figures[summary_figure_keys[k]] = {
            {"baseline_median"s, number(s.baseline.median)},
            {"other_median"s, number(s.other.median)},
            {"ratio"s, number(s.ratio.ratio)},
            {"ratio_low"s, s.ratio.has_interval ? number(s.ratio.low) : json()},
            {"ratio_high"s, s.ratio.has_interval ? number(s.ratio.high) : json()},
            {"interval_coverage"s, number(f.test.coverage)},
            {"p"s, number(s.test.p)},
            {"p_exact"s, s.test.exact},
            {"signed_rank_statistic"s, number(f.test.statistic)},
            {"zero_differences"s, f.test.zeros},
            {"p_adjusted"s, k == c.primary_figure ? json() : number(s.p_adjusted)},
            {"family_tested"s, !s.gated},
            {"verdict"s, verdict_text(s.verdict)},
            {"ratios"s, ratios},
            {"ratio_trend"s, trend_json(f.ratio_trend)}};
    }
    // The method is described from the primary figure's test and stands once for the whole
    // comparison.
    return {{"pairs"s, c.pairs},
            {"method"s, paired_method_text(c.figures[c.primary_figure])},
            {"primary_figure"s, summary_figure_keys[c.primary_figure]},
            {"threshold_pct"s, c.threshold_pct},
            {"baseline_trend"s, trend_json(c.baseline_trend)},
            {"other_trend"s, trend_json(c.other_trend)},
            {"figures"s, figures}};
}

const char* gate_word(GateOutcome outcome)
{
    // Whatever is neither pass nor fail reads "not judged".
    return outcome == GateOutcome::pass   ? "pass"
           : outcome == GateOutcome::fail ? "fail"
                                          : "not judged";
}

}  // namespace

// Goes from what was run to what was found: the sides and settings, every round, one comparison
// for each side after the first, the problems and the time taken.
void write_ab_table(std::ostream& out, const AbResult& result)
{
    out << "\n";
    for (const AbSide& side : result.sides)
        out << side_name(side) << "  " << side.program << ": " << side.passes << " passes (x 100); "
            << build_text(side) << "\n";
    out << settings_line(result) << "\n\n";
    write_columns(out, rounds_table(result), "  ");
    for (const AbVersus& versus : result.versus) {
        out << "\n";
        // The baseline's name is fixed as "A", since comparisons are made against side 0 alone;
        // versus.side is an index into the sides, never 0.
        write_paired_comparison(out, versus.analysis, "A", side_name(result.sides[versus.side]),
                                all_figures());
    }
    const std::vector<std::string> problems = problem_lines(result);
    // The blank line belongs to the problem list and is left out with it when there are no
    // problems.
    if (!problems.empty()) out << "\n";
    for (const std::string& line : problems) out << line << "\n";
    out << "\n" << waited_line(result) << "\n";
}

void write_ab_markdown(std::ostream& out, const AbResult& result)
{
    out << "### whetstone ab\n\n";
    // Program names, build texts and problem lines come from outside and may hold characters that
    // mean something in Markdown, so they pass through markdown_cell. The settings line is made of
    // numbers and fixed words and is written as it is.
    for (const AbSide& side : result.sides)
        out << "- **" << side_name(side) << "** `" << markdown_cell(side.program)
            << "`: " << side.passes << " passes (x 100); " << markdown_cell(build_text(side))
            << "\n";
    out << "- " << settings_line(result) << "\n\n";
    write_markdown(out, rounds_table(result));
    for (const AbVersus& versus : result.versus) {
        out << "\n";
        write_paired_markdown(out, versus.analysis, "A", side_name(result.sides[versus.side]),
                              all_figures());
    }
    const std::vector<std::string> problems = problem_lines(result);
    if (!problems.empty()) out << "\n";
    for (const std::string& line : problems) out << "- " << markdown_cell(line) << "\n";
    out << "\n" << waited_line(result) << "\n";
}

// One row for each run, in the order run: 3 sides and 10 rounds make 30 rows. Calibrations are not
// listed, and neither is a round that was cut short.
void write_ab_csv(std::ostream& out, const AbResult& result)
{
    MarkupTable table;
    for (const char* heading : {"round", "position", "side", "program", "kept", "ok"})
        table.add_column(heading);
    // Figure columns follow the plain index, and the cells below use the same loop, so heading and
    // value stay together.
    for (int k = 0; k < summary_figure_count; ++k) table.add_column(summary_figure_keys[k]);
    table.add_column("self_check");
    table.add_column("verdict");
    table.add_column("failure");
    for (size_t r = 0; r < static_cast<size_t>(result.rounds_done); ++r) {
        // Belongs to the round, not to the run: when B failed, A's row of that round says ok "yes"
        // and kept "no".
        bool kept = false;
        for (int k : result.kept_rounds) kept = kept || k == static_cast<int>(r) + 1;
        for (size_t s : result.orders[r]) {
            const AbSide& side = result.sides[s];
            const AbRun& run = side.runs[r];
            std::vector<std::string> row = {std::to_string(r + 1), std::to_string(run.position),
                                            side_name(side),       side.program,
                                            kept ? "yes" : "no",   run.ok ? "yes" : "no"};
            for (int k = 0; k < summary_figure_count; ++k) {
                // Stays empty for a failed run or a figure that is not finite, so a missing value
                // cannot be taken for 0. run.ok is asked first, before the figure is looked at.
                char text[64] = "";
                if (run.ok && std::isfinite(run.figures[static_cast<size_t>(k)]))
                    std::snprintf(text, sizeof text, "%.6f", run.figures[static_cast<size_t>(k)]);
                row.push_back(text);
            }
            // Empty for a failed run, which has neither a self-check nor a verdict; the reason is
            // in the last column.
            row.push_back(!run.ok ? "" : run.self_check_passed ? "passed" : "differed");
            row.push_back(!run.ok ? "" : run.valid ? "valid" : "estimate");
            row.push_back(run.failure);
            table.rows.push_back(row);
        }
    }
    write_csv(out, table);
}

// The fullest form: settings, every run with its calibration, every round and every comparison.
// write_ab_html embeds this same document in its page.
void write_ab_json(std::ostream& out, const AbResult& result)
{
    const AbSettings& s = result.settings;
    json document;
    document["schema"s] = "whetstone-ab";
    document["schema_version"s] = ab_schema_version;
    document["date"s] = result.date;
    // What was not set is null: the seed for an alternate order, the slowdown limit without a
    // gate, the results file when none was named.
    document["settings"s] = {
        {"rounds"s, s.rounds},
        {"seconds"s, s.seconds},
        {"cpu"s, s.cpu},
        {"cpu_chosen"s, s.cpu_chosen},
        {"order"s, round_order_name(s.order)},
        {"seed"s, s.order == RoundOrder::random ? json(s.seed) : json()},
        {"threshold_pct"s, s.threshold_pct},
        {"fail_if_slower_pct"s, s.fail_if_slower_pct ? json(*s.fail_if_slower_pct) : json()},
        {"child_options"s, s.child_options},
        {"results_file"s, s.results_file.empty() ? json() : json(s.results_file)}};
    json sides = json::array();
    for (const AbSide& side : result.sides) {
        // The calibration has a key of its own beside the runs, so position r in "runs" is round r
        // + 1 and the calibration cannot slip into a reader's statistics.
        json runs = json::array();
        for (const AbRun& run : side.runs) runs.push_back(run_json(run));
        sides.push_back({{"name"s, side_name(side)},
                         {"program"s, side.program},
                         {"path"s, side.path},
                         {"build"s,
                          {{"version"s, side.version},
                           {"compiler"s, side.compiler},
                           {"flags"s, side.flags},
                           {"target"s, side.target}}},
                         {"options"s, side.own_options},
                         {"passes"s, side.passes},
                         {"calibration"s, run_json(side.calibration)},
                         {"runs"s, runs},
                         {"failed_runs"s, side.failed_runs},
                         {"failed_self_checks"s, side.failed_self_checks},
                         {"estimates"s, side.estimates}});
    }
    document["sides"s] = sides;
    json rounds = json::array();
    for (size_t r = 0; r < static_cast<size_t>(result.rounds_done); ++r) {
        std::vector<std::string> order;
        for (size_t k : result.orders[r]) order.push_back(side_name(result.sides[k]));
        bool kept = false;
        for (int k : result.kept_rounds) kept = kept || k == static_cast<int>(r) + 1;
        // Starts as null and stays so for a kept round; a dropped one gets the reasons that
        // finish_ab_result joined.
        json dropped;
        for (const AbDropped& d : result.dropped)
            if (d.round == static_cast<int>(r) + 1) dropped = d.why;
        rounds.push_back(
            {{"round"s, r + 1}, {"order"s, order}, {"kept"s, kept}, {"dropped_why"s, dropped}});
    }
    document["rounds"s] = rounds;
    json versus = json::array();
    for (const AbVersus& v : result.versus) {
        json entry = {{"baseline"s, "A"},
                      {"side"s, side_name(result.sides[v.side])},
                      {"analysis"s, comparison_json(v.analysis)}};
        // Without --fail-if-slower the "gate" key is absent, not null.
        if (v.gated)
            entry["gate"s] = {{"outcome"s, gate_word(v.gate.outcome)}, {"reason"s, v.gate.reason}};
        versus.push_back(entry);
    }
    document["comparisons"s] = versus;
    document["seconds_waited"s] = result.seconds_waited;
    document["interrupted"s] = result.interrupted;
    document["rounds_done"s] = result.rounds_done;
    // Paths, flags and a child's last line may hold bytes that are not valid UTF-8, on which dump
    // throws by default. With replace, such bytes become the replacement character and the
    // document is still written.
    out << document.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

namespace {

// Plain text, not escaped: whoever puts it into markup passes it through markup_text first, as
// write_ab_sentences does.
std::string side_title(const AbSide& side)
{
    return side_name(side) + " (" + side.program + ")";
}

// "B (new/whetstone) is 2.1 % slower than A (old/whetstone) in MWIPS [1.2 %,
// 3.0 %], p 0.016: slower, because ..."; and the gate's line where it judged.
void write_ab_sentences(std::ostream& out, const AbResult& result)
{
    html_section_start(out, "findings", "What the rounds found");
    out << "<ul>\n";
    for (const AbVersus& versus : result.versus) {
        // The sentence is about the primary figure alone; the others have their place in the
        // tables of the next section.
        const int k = versus.analysis.primary_figure;
        const SampleComparison& c = versus.analysis.figures[k].comparison;
        out << "<li>";
        write_verdict_sentence(out, markup_text(side_title(result.sides[versus.side])),
                               markup_text(side_title(result.sides[0])), k, c,
                               result.settings.threshold_pct);
        if (versus.gated)
            out << " --fail-if-slower: " << gate_word(versus.gate.outcome) << ", "
                << markup_text(versus.gate.reason) << ".";
        out << "</li>\n";
    }
    out << "</ul>\n<p>Brackets: the 95 % interval of the change, from the rounds' ratios "
           "(each round's run of a side over A's run of the same round).</p>\n</section>\n";
}

// Each side's build, what differs from A's marked.
void write_ab_builds(std::ostream& out, const AbResult& result)
{
    // The order of these cells is that of the table's headings after "Side"; a field added here
    // needs a heading at the same place. The pass count is turned into text so that it is compared
    // like the rest.
    auto described = [](const AbSide& side) {
        return std::vector<std::string>{side.program,
                                        side.path,
                                        side.version,
                                        side.compiler,
                                        side.flags,
                                        side.target,
                                        std::to_string(side.passes)};
    };
    html_section_start(out, "builds", "The builds side by side");
    out << "<p>A cell marked &#8800; differs from A's.</p>\n";
    html_table_start(
        out, "Each side's program and build",
        {"Side", "Program", "Path", "Version", "Compiler", "Flags", "Target", "Passes (x 100)"});
    // A's cells are the measure for every row, A's own included, which therefore never has a mark.
    const std::vector<std::string> first = described(result.sides[0]);
    for (const AbSide& side : result.sides) {
        const std::vector<std::string> cells = described(side);
        out << "<tr><td>" << markup_text(side_name(side)) << "</td>";
        // Compared before an empty cell is replaced by "-", so a side that states no version is
        // marked when A states one, and not when A's is empty too.
        for (size_t c = 0; c < cells.size(); ++c)
            out << (cells[c] != first[c] ? "<td class=\"differs\">&#8800; " : "<td>")
                << markup_text(cells[c].empty() ? "-" : cells[c]) << "</td>";
        out << "</tr>\n";
    }
    html_table_end(out);
    out << "</section>\n";
}

// Each run's own verdict, and what went wrong.
void write_ab_runs(std::ostream& out, const AbResult& result)
{
    html_section_start(out, "runs", "Each run's verdict");
    html_table_start(out, "Every run, side by side within its round",
                     {"Round", "Side", "MWIPS", "Self-check", "Run's verdict"});
    // Rows follow the order in which each round ran, so neighbouring rows ran one after the other.
    for (size_t r = 0; r < static_cast<size_t>(result.rounds_done); ++r)
        for (size_t s : result.orders[r]) {
            const AbRun& run = result.sides[s].runs[r];
            // The word comes first and its reasons after it: two reasons read "estimate: first;
            // second". A failed run ends with its failure instead.
            std::string verdict = run.ok ? (run.valid ? "valid" : "estimate") : "failed";
            for (size_t i = 0; i < run.reasons.size(); ++i)
                verdict += (i == 0 ? ": " : "; ") + run.reasons[i];
            if (!run.ok) verdict += ": " + run.failure;
            html_row(out, {std::to_string(r + 1), side_name(result.sides[s]), run_text(run),
                           run.ok ? (run.self_check_passed ? "ok" : "differed") : "-", verdict});
        }
    html_table_end(out);
    // The same lines as in the plain table, escaped here because they can quote a child's output.
    // Without problems the list is left out, as an empty one would be odd markup.
    const std::vector<std::string> problems = problem_lines(result);
    if (!problems.empty()) {
        out << "<ul>\n";
        for (const std::string& line : problems) out << "<li>" << markup_text(line) << "</li>\n";
        out << "</ul>\n";
    }
    out << "</section>\n";
}

void write_ab_how_to_read(std::ostream& out, const AbResult& result)
{
    html_section_start(out, "reading", "How to read this");
    // The threshold and the least number of rounds are filled in from the values in use, so the
    // text follows them when they change. The 0.05 and the 95 % named on the page are fixed words
    // and do not.
    out << "<ul>\n<li><strong>Rounds</strong>: each round runs every side once, on one CPU, in "
           "turn; a drift of the machine that a round's runs share cancels out of its ratio.</li>\n"
           "<li><strong>Ratio</strong>: the rounds' ratios (a side over A) summed up by their "
           "Hodges-Lehmann estimate; above 1 is faster. Its interval is the exact one of the "
           "Wilcoxon signed-rank test.</li>\n"
           "<li><strong>p</strong>: the signed-rank test of the rounds' log ratios. "
           "<strong>Holm p</strong> adjusts the other figures' p among themselves.</li>\n"
           "<li><strong>Verdict</strong>: <em>faster</em> or <em>slower</em> only when the "
           "interval excludes 1, p is below 0.05 and the change is at least the threshold ("
        << html_percent(result.settings.threshold_pct) << "); otherwise <em>no clear "
        << "difference</em>; below " << minimum_pairs_for_test
        << " rounds, <em>too few runs</em>.</li>\n"
           "<li><strong>A run's verdict</strong>: <em>valid</em>, or <em>estimate</em> with its "
           "reasons; a self-check that differed means the build computes wrongly.</li>\n"
           "</ul>\n</section>\n";
}

}  // namespace

// Puts the page together from top to bottom: findings, pairs, rounds, builds, runs, the
// explanation and the embedded document. Each helper opens and closes its own section, so one can
// be moved as a whole.
void write_ab_html(std::ostream& out, const AbResult& result)
{
    std::string title = "Whetstone ab";
    // Two sides give "B against A"; four give "3 sides against A", as the baseline is not counted.
    if (result.sides.size() == 2) title += ": B against A";
    if (result.sides.size() > 2)
        title += ": " + std::to_string(result.sides.size() - 1) + " sides against A";
    html_page_start(out, title);
    out << "<p>" << markup_text(settings_line(result)) << ". " << markup_text(waited_line(result))
        << ".</p>\n";
    write_ab_sentences(out, result);

    html_section_start(out, "pairs", "Each figure, pair by pair");
    // Each side gets a table and then its notes. The notes are plain text and are escaped here,
    // line by line.
    for (const AbVersus& versus : result.versus) {
        const std::string other = side_name(result.sides[versus.side]);
        html_table(out, other + " against A",
                   paired_figures_table(versus.analysis, "A", other, all_figures()));
        out << "<ul>\n";
        for (const std::string& line : paired_notes(versus.analysis, "A", other))
            out << "<li>" << markup_text(line) << "</li>\n";
        out << "</ul>\n";
    }
    out << "</section>\n";

    html_section_start(out, "rounds", "The rounds in the order run");
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;
    for (const AbSide& side : result.sides) {
        names.push_back(side_title(side));
        // One list for each side, in the same order as the names, which is how the chart matches
        // the two.
        values.emplace_back();
        // A failed run still takes its place, as NaN. Leaving it out would move the side's later
        // rounds one step to the left of the other sides' rounds.
        for (const AbRun& run : side.runs)
            values.back().push_back(run.ok ? run.figures[mwips_figure] : NAN);
    }
    write_html_rounds_chart(out, names, values, mwips_figure);
    html_table(out, "Every round: each side's MWIPS and its ratio to A's", rounds_table(result));
    out << "</section>\n";

    write_ab_builds(out, result);
    write_ab_runs(out, result);
    write_ab_how_to_read(out, result);
    out << "<p>Made by <code>whetstone ab --html</code>; the session's JSON document is "
           "embedded at the end of this page.</p>\n";
    // Written to a string first, because html_page_end takes the document as text and closes the
    // page around it; nothing may be written to the page after that.
    std::ostringstream document;
    write_ab_json(document, result);
    html_page_end(out, "whetstone-ab", document.str());
}

}  // namespace whetstone
