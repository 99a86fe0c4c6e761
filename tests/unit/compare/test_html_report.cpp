// compare's HTML page: text from a file escaped in every case, the embedded
// data unable to end its script element, and the reports read back from the
// page as they were written.
#include "compare_support.h"

#include "compare/html_report.h"
#include "compare/markup_text.h"

#include <cmath>

namespace {

// One row of the table below. `text` is a std::string, not a C string, so that a row can hold a
// NUL byte; `what` is printed to name the row that failed.
struct EscapeCase {
    const char* what;
    std::string text;
    std::string shown;
};

TEST(MarkupText, EveryCaseIsTextNeverMarkup)
{
    // Three outcomes are pinned. A control character becomes its picture, U+2400 plus its code
    // (ESC, 0x1b, gives U+241B), with DEL as U+2421. Malformed UTF-8 gives one U+FFFD per byte, so
    // the three-byte surrogate gives three. A well-formed character that must not reach the page,
    // such as the right-to-left override, gives one U+FFFD for the whole character. The literal
    // with \xff is split because a hex escape would otherwise take in the following b.
    const std::vector<EscapeCase> cases = {
        {"an element", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"an entity", "a &amp; b", "a &amp;amp; b"},
        {"quotes", "\"q\" 'q'", "&quot;q&quot; &#39;q&#39;"},
        {"the end of a CDATA section", "]]>", "]]&gt;"},
        {"a comment", "<!-- x -->", "&lt;!-- x --&gt;"},
        {"an escape sequence", "\x1b[31mred", "\u241b[31mred"},
        {"tab, line feed, carriage return", "\t\n\r", "\u2409\u240a\u240d"},
        {"NUL", std::string("a\0b", 3), "a\u2400b"},
        {"DEL", "\x7f", "\u2421"},
        {"a byte of no UTF-8",
         "a\xff"
         "b",
         "a\ufffd"
         "b"},
        {"an overlong form", "\xc0\xaf", "\ufffd\ufffd"},
        {"a surrogate", "\xed\xa0\x80", "\ufffd\ufffd\ufffd"},
        {"a C1 control", "\xc2\x85", "\ufffd"},
        {"a non-character", "\xef\xbf\xbe", "\ufffd"},
        {"a right-to-left override", "\u202egnp.exe", "\ufffdgnp.exe"},
        {"other scripts and emoji", "\u6f22\u5b57 \U0001F600 \u00e9",
         "\u6f22\u5b57 \U0001F600 \u00e9"},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(markup_text(c.text), c.shown) << c.what;
}

TEST(MarkupText, CutOnlyBetweenCharacters)
{
    // The limit is in bytes: each letter takes two, so two letters fill four, and the fifth byte
    // is left unused rather than given half of the third.
    EXPECT_EQ(visible_text("\u00e9\u00e9\u00e9", 5), "\u00e9\u00e9");
    // The limit applies to the text as shown, not as given: the two input bytes would fit in 4,
    // but their pictures need six, so one is kept.
    EXPECT_EQ(visible_text("\x1b\x1b", 4), "\u241b");  // each shown in three bytes
}

TEST(ScriptSafeJson, NothingCanEndOrOpenAnElement)
{
    EXPECT_EQ(script_safe_json(R"({"a":"</script><!--&"})"),
              R"({"a":"\u003c/script\u003e\u003c!--\u0026"})");
}

// Starts from a report that was really parsed, so the fields not set here hold what the reader
// gives, then puts markup into the free-text fields. `n` makes file and label differ, so that two
// such reports fall into two groups by file.
StoredReport hostile_report(int n, double mwips)
{
    ReportText text;
    text.notes = {" Label: <script>alert(" + std::to_string(n) + ")</script>",
                  " Verdict: estimate: target 0.5 s"};
    StoredReport report = read_back(text.text()).reports.at(0);
    // The name already holds an entity, so a page that escaped it once shows it literally. The
    // literal ends right after \x1b, which keeps the appended digit out of the hex escape.
    report.file = "run <b>&amp;\x1b" + std::to_string(n) + ".txt";
    report.host = "</td></tr><tr><td>";
    report.build.compiler = "g++ <12>";
    report.build.extended_precision = "x87";
    report.target_seconds = 0.5;
    report.threads = 4;
    report.context = {{"lab", "<1>"}, {"build", "a&b"}};
    // The number alone is replaced; the printed text in figure_texts stays as parsed, so the two
    // can disagree and must each survive the round trip.
    report.figures[mwips_figure] = mwips;
    return report;
}

// Groups by file with the first group as baseline and a threshold of 1.0. HtmlPage keeps pointers,
// so the reports and the comparison must outlive the write_html_report call.
std::string page_of(const std::vector<StoredReport>& reports)
{
    const GroupComparison comparison =
        compare_groups(reports, group_reports(reports, GroupBy::file), 0, 1.0);
    HtmlPage page;
    page.reports = &reports;
    page.comparison = &comparison;
    page.figures = {mwips_figure};
    std::ostringstream out;
    write_html_report(out, page);
    return out.str();
}

TEST(HtmlReport, TheReportsReadBackAsWritten)
{
    // NAN stands for a figure without a value. JSON has no number for it, so the second report
    // tests that it still comes back as NaN.
    const std::vector<StoredReport> reports = {hostile_report(1, 3657.25), hostile_report(2, NAN)};
    const std::string page = page_of(reports);
    // Writing twice must give identical bytes, which the page-to-page comparisons in these tests
    // rely on.
    EXPECT_EQ(page, page_of(reports));
    // The single script element is the page's own; a label that slipped through unescaped would
    // raise the count.
    EXPECT_EQ(count_of(page, "<script"), 1u);
    EXPECT_EQ(count_of(page, "alert(1)</script>"), 0u);
    EXPECT_GT(count_of(page, "&lt;script&gt;alert(1)&lt;/script&gt;"), 0u);
    EXPECT_EQ(count_of(page, "</td></tr><tr><td>"), 0u);

    const ReadBack back = read_back(page, "page.html");
    EXPECT_EQ(back.warning_text(), "");
    const std::vector<StoredReport>& read = back.reports;
    ASSERT_EQ(read.size(), reports.size());
    // Every reader gives a file's texts with their control characters shown
    // as '?' (the ESC of the file names): the page reads back as that.
    std::vector<StoredReport> shown = reports;
    for (StoredReport& report : shown) make_texts_shown(report);
    // Guards the comparison below: if make_texts_shown changed nothing, the ESC would not be
    // tested.
    EXPECT_NE(shown[0].file, reports[0].file);
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].file, shown[i].file);
        EXPECT_EQ(read[i].label, shown[i].label);
        EXPECT_EQ(read[i].host, shown[i].host);
        EXPECT_EQ(read[i].notes, shown[i].notes);
        EXPECT_EQ(read[i].date_text, shown[i].date_text);
        EXPECT_EQ(read[i].cpu_line, shown[i].cpu_line);
        EXPECT_EQ(build_text(read[i].build), build_text(shown[i].build));
        EXPECT_EQ(read[i].target_seconds, shown[i].target_seconds);
        EXPECT_EQ(read[i].threads, shown[i].threads);
        EXPECT_EQ(read[i].ranks, shown[i].ranks);
        EXPECT_EQ(read[i].context, shown[i].context);
        EXPECT_EQ(read[i].estimate, shown[i].estimate);
        EXPECT_EQ(notes_text(read[i]), notes_text(shown[i]));
        // Stops the test on a mismatch, since the block below dereferences both processors after
        // testing just one.
        ASSERT_EQ(read[i].cpu.has_value(), shown[i].cpu.has_value());
        if (read[i].cpu) {
            EXPECT_EQ(read[i].cpu->model_code, shown[i].cpu->model_code);
            EXPECT_EQ(read[i].cpu->mhz, shown[i].cpu->mhz);
            EXPECT_EQ(read[i].cpu->clock_source, shown[i].cpu->clock_source);
            EXPECT_STREQ(read[i].cpu->vendor, shown[i].cpu->vendor);
        }
        for (int k = 0; k < summary_figure_count; ++k) {
            EXPECT_EQ(read[i].figure_texts[k], shown[i].figure_texts[k]);
            // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct round trip.
            if (std::isnan(shown[i].figures[k]))
                EXPECT_TRUE(std::isnan(read[i].figures[k]));
            else
                EXPECT_EQ(read[i].figures[k], shown[i].figures[k]);  // exactly: no rounding
        }
    }
    // Compared with the shown copy, as the file names in `reports` still hold the raw ESC.
    EXPECT_EQ(page_of(read), page_of(shown));
}

// The sections of --each-cpu runs and of cluster runs appear only for such runs.
TEST(HtmlReport, EachCpuMapAndClusterRanksWhenTheRunsHaveThem)
{
    StoredReport one = hostile_report(1, 3657);
    const std::string plain = page_of({one, one});
    EXPECT_EQ(count_of(plain, "id=\"each-cpu\""), 0u);
    EXPECT_EQ(count_of(plain, "id=\"ranks\""), 0u);
    // The two sections have different triggers: a CPU note for one, the rank fields for the other.
    StoredReport on_cpu = one, cluster = one;
    on_cpu.notes.push_back(" CPU: 3");
    cluster.ranks = 4;
    cluster.differing_ranks = {2};
    const std::string page = page_of({on_cpu, cluster});
    EXPECT_EQ(count_of(page, "id=\"each-cpu\""), 1u);
    EXPECT_NE(page.find(">CPU 3: "), std::string::npos);
    EXPECT_EQ(count_of(page, "id=\"ranks\""), 1u);
    // The second cell is the number of the differing rank, 2, not how many differ, which would be
    // 1.
    EXPECT_NE(page.find("<td class=\"n\">4</td><td class=\"n\">2</td>"), std::string::npos);
}

// A cluster job's document, as `whetstone --mpi --json` writes its ranks
// (the members the page does not show left out), one host name hostile.
const char cluster_document[] = R"({
 "schema": "whetstone-results", "schema_version": 1,
 "context": {"date": "Sun Dec 13 21:15:03 2026", "host": "node-a"},
 "settings": {"target_seconds": 2, "ranks": 3},
 "runs": [{"index": 1, "run_date": "Sun Dec 13 21:15:03 2026",
  "summary": {"mflops_gmean": 3393.0, "vax_mips": 28236.0, "mwips": 10971.75,
   "mflops_1": 4934.98, "mflops_2": 3641.45, "mflops_3": 2264.97, "cos_mops": 292.69,
   "exp_mops": 159.63, "fixpt_mops": 11698.31, "if_mops": 15800.26, "equal_mops": 2366.14},
  "self_check": {"pass": true, "non_standard": [], "lines": []},
  "ranks": [
   {"rank": 0, "host": "node-a", "cpu": 0, "mwips": 3657.25, "self_check": {"pass": true},
    "slow": false, "estimate": false, "cpu_share": 0.998, "results_differed": false},
   {"rank": 1, "host": "</td></tr><script>x</script>", "cpu": 5, "mwips": 3700.5,
    "self_check": {"pass": true}, "slow": false, "estimate": false, "cpu_share": null},
   {"rank": 2, "host": "node-a", "cpu": 1, "mwips": 3000.0, "self_check": {"pass": false},
    "slow": true, "estimate": true, "cpu_share": 0.5, "results_differed": true}]}]
})";

TEST(HtmlReport, EachRankOfAClusterDocument)
{
    const ReadBack back = read_back(cluster_document, "cluster.json");
    ASSERT_EQ(back.warning_text(), "");
    ASSERT_EQ(back.reports.size(), 1u);
    const std::vector<StoredRank>& ranks = back.reports[0].rank_records;
    ASSERT_EQ(ranks.size(), 3u);
    // The reader keeps the host name raw; escaping happens when the page is written.
    EXPECT_EQ(ranks[1].host, "</td></tr><script>x</script>");
    EXPECT_EQ(ranks[1].cpu, 5);
    EXPECT_FALSE(ranks[1].cpu_share.has_value());
    EXPECT_TRUE(ranks[2].slow && ranks[2].estimate && ranks[2].differed);

    // Rank 1 is (3700.5 - 3657.25) / 3657.25 = +1.2 % from the median and rank 2 is -18.0 %. A
    // null cpu_share is shown as a dash, not as 0 %.
    const std::string page = page_of(back.reports);
    // The median is 3657.25: each rank's row with its distance from it.
    for (const char* row :
         {"<tr><td class=\"n\">0</td><td>node-a</td><td class=\"n\">0</td><td "
          "class=\"n\">3657.2</td><td>+0.0\u00a0%</td><td>99.8\u00a0%</td><td "
          "class=\"n\">-</td></tr>",
          "<tr><td class=\"n\">1</td><td>&lt;/td&gt;&lt;/tr&gt;&lt;script&gt;x&lt;/script&gt;</"
          "td><td class=\"n\">5</td><td class=\"n\">3700.5</td><td>+1.2\u00a0%</td><td "
          "class=\"n\">-</"
          "td><td class=\"n\">-</td></tr>",
          "<tr><td class=\"n\">2</td><td>node-a</td><td class=\"n\">1</td><td "
          "class=\"n\">3000.0</td><td>-18.0\u00a0%</td><td>50.0\u00a0%</td><td>slow "
          "(estimate), results differed</td></tr>"})
        EXPECT_EQ(count_of(page, row), 1u) << row;
    EXPECT_EQ(count_of(page, "<script>x"), 0u);
    EXPECT_EQ(count_of(page, "<script"), 1u);
    EXPECT_EQ(count_of(page, "\"><title>rank "), 3u);  // a dot per rank
    // The host name also appears in the title of the rank's dot, a second place that needs
    // escaping.
    EXPECT_EQ(count_of(page, "rank 1 on &lt;/td&gt;"), 1u);
    // Read back from the page, the ranks give the same page.
    EXPECT_EQ(page_of(read_back(page, "page.html").reports), page);
}

TEST(HtmlReport, APageWithoutItsDataIsSkippedWithAWarning)
{
    const std::string page = page_of({hostile_report(1, 3657)});
    // Three ways to lose the data: the page cut before its script element, a page that never had
    // one, and a script element whose JSON stops before the reports.
    for (const std::string& broken :
         {page.substr(0, page.find("<script")), std::string("<html><body>hello</body></html>"),
          page.substr(0, page.find("\"reports\"")) + "</script>"}) {
        const ReadBack back = read_back(broken, "page.html");
        EXPECT_TRUE(back.reports.empty());
        ASSERT_EQ(back.warnings.size(), 1u);
        // rfind with position 0 can match at the start alone, so this tests for a prefix.
        EXPECT_EQ(back.warnings[0].message.rfind("skipped: ", 0), 0u) << back.warning_text();
    }
}

}  // namespace
