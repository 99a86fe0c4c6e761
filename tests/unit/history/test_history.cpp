// The history of stored runs: read from Whets.txt text and JSON documents,
// kept apart by machine, settings and build, ordered, fitted and written.
#include "history/history.h"
#include "history/history_writers.h"
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

using namespace whetstone;

namespace {

// One report as the program writes it, with CR LF line breaks.
std::string report(int hour, double mwips, const std::string& notes = "",
                   const std::string& model = "00B00F21")
{
    char date[64];
    std::snprintf(date, sizeof date, "Sun Dec %2d %02d:00:00 2026", 1 + hour / 24, hour % 24);
    char figures[128];
    std::snprintf(figures, sizeof figures,
                  "%7.0f%7.0f%7.0f%7.0f%7.0f%7.0f%7.1f%7.1f%7.0f%7.0f%7.0f", 1147.0, 12651.0, mwips,
                  1645.0, 1214.0, 755.0, 97.6, 53.2, 3899.0, 5267.0, 789.0);
    std::string text = " ********************************************************\n\n"
                       " Whetstone Double Precision Benchmark Optimised via C/C++ " +
                       std::string(date) + "\n" + notes +
                       "\n MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  "
                       "Equal\n  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   "
                       "MOPS   MOPS\n" +
                       figures +
                       "\n\n Numeric results were as expected\n\n"
                       " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)\n"
                       " CPU AuthenticAMD, Features Code 178BFBFF, Model Code " +
                       model + ", 2096 MHz\n Memory 24683572 KB, Free 24288108 KB\n\n";
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// `count` runs an hour apart around `level`, 0.3 % noise, the level times
// `step` from run `step_at` (counted from 0) on.
std::vector<double> levels(size_t count, double level, size_t step_at, double step,
                           unsigned seed = 44)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 0.003);
    std::vector<double> values;
    for (size_t k = 0; k < count; ++k)
        values.push_back(level * (k >= step_at ? step : 1.0) * (1 + noise(random)));
    return values;
}

class History : public ScratchDirectory {
protected:
    HistoryResult history(HistoryOptions options)
    {
        warnings_.clear();
        HistoryResult result = read_history(
            options, [this](const ReadWarning& w) { warnings_.push_back(w.message); },
            [](const std::string& file, const Failure& f) { ADD_FAILURE() << file << f.message; });
        analyse_history(result);
        return result;
    }

    static void write(const std::string& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }

    std::vector<std::string> warnings_;
};

TEST_F(History, SeriesKeptApartOrderedByDateWithTheirStep)
{
    // Written out of order, two machines and a second target time mixed in.
    const std::vector<double> a = levels(40, 1000, 25, 0.95);
    std::string first, second;
    for (size_t k = 0; k < 40; ++k) {
        const std::string notes =
            k == 25 ? " Label: new kernel\n Context: commit=25, os=6.18\n" : "";
        (k % 2 ? first : second) += report(static_cast<int>(k), a[k], notes);
    }
    for (int k = 0; k < 12; ++k) second += report(k, 2000, "", "00A00F11");
    for (int k = 0; k < 12; ++k)
        second += report(k, 400, " Non-standard target time: 2 seconds per run, not 10\n");
    write("a.txt", second);
    write("b.txt", first);
    HistoryOptions options;
    options.files = {"a.txt", "b.txt"};
    const HistoryResult result = history(options);
    ASSERT_EQ(result.series.size(), 3u);
    EXPECT_EQ(result.runs_read, 64u);
    const HistorySeries& s = result.series[0];
    ASSERT_EQ(s.runs.size(), 40u);
    for (size_t k = 1; k < s.runs.size(); ++k)
        EXPECT_LT(s.runs[k - 1].date_key, s.runs[k].date_key);
    ASSERT_EQ(s.levels.size(), 2u);
    EXPECT_FALSE(s.trend);
    const HistoryLevel& step = s.levels[1];
    EXPECT_EQ(step.first, 25u);
    EXPECT_EQ(step.runs, 15u);
    EXPECT_NEAR(step.change_pct, -5.0, 0.5);
    EXPECT_LT(step.change_low_pct, step.change_pct);
    EXPECT_GT(step.change_high_pct, step.change_pct);
    EXPECT_LE(step.place_first, 25u);
    EXPECT_GE(step.place_last, 25u);
    EXPECT_EQ(result.text(s.runs[25].label), "new kernel");
    EXPECT_EQ(result.text(s.runs[25].context), "commit=25, os=6.18");
    EXPECT_EQ(result.series[1].machine,
              "CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00A00F11");
    EXPECT_EQ(result.series[2].settings, "target 2 s");
    EXPECT_EQ(result.series[2].levels.size(), 1u);

    std::ostringstream text;
    write_history_text(text, result);
    EXPECT_NE(text.str().find("2026-12-02 01:00:00"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("new kernel"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("AMD 00A00F11 2096 MHz, Linux 6.18 (standard; build not stated)"),
              std::string::npos)
        << text.str();
}

TEST_F(History, OrderedByAContextKeyAsNumbersRunsWithoutItLeftOut)
{
    std::string text;
    const int commits[] = {9, 10, 100, 11, 8};
    for (int k = 0; k < 5; ++k)
        text +=
            report(k, 1000 + commits[k], " Context: commit=" + std::to_string(commits[k]) + "\n");
    text += report(6, 5000);
    write("Whets.txt", text);
    HistoryOptions options;
    options.files = {"Whets.txt"};
    options.order_by = "commit";
    const HistoryResult result = history(options);
    ASSERT_EQ(result.series.size(), 1u);
    const HistorySeries& s = result.series[0];
    ASSERT_EQ(s.runs.size(), 5u);
    EXPECT_EQ(s.left_out_undated, 1u);
    const double expected[] = {1008, 1009, 1010, 1011, 1100};
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(s.runs[k].value, expected[k]) << k;
    std::ostringstream out;
    write_history_text(out, result);
    EXPECT_NE(out.str().find("5 runs by commit"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("1 left out (1 without commit)"), std::string::npos) << out.str();
}

TEST_F(History, DriftIsATrendNotALadder)
{
    std::string text;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.003);
    for (int k = 0; k < 200; ++k)
        text += report(k, 2000 * (1 - 0.05 * k / 199.0) * (1 + noise(random)));
    write("Whets.txt", text);
    HistoryOptions options;
    options.files = {"Whets.txt"};
    options.fail_if_step_down_pct = 2;
    const HistoryResult result = history(options);
    const HistorySeries& s = result.series[0];
    ASSERT_TRUE(s.trend);
    EXPECT_EQ(s.levels.size(), 1u);
    EXPECT_NEAR(s.trend->total_pct, -5.0, 0.6);
    EXPECT_LT(s.trend->low_pct, s.trend->total_pct);
    ASSERT_TRUE(s.gate);
    EXPECT_EQ(s.gate->outcome, GateOutcome::fail) << s.gate->reason;
    EXPECT_NE(s.gate->reason.find("a trend of"), std::string::npos) << s.gate->reason;
}

TEST_F(History, GateOnTheLatestStep)
{
    const struct {
        const char* name;
        size_t runs;
        double step;
        double pct;
        GateOutcome outcome;
        const char* reason;
    } cases[] = {
        {"5 % down, limit 2", 40, 0.95, 2, GateOutcome::fail, "fails"},
        {"5 % down, limit 10", 40, 0.95, 10, GateOutcome::pass, "passes"},
        {"5 % up", 40, 1.05, 2, GateOutcome::pass, "passes"},
        {"flat", 40, 1.0, 2, GateOutcome::pass, "no step in 40 runs"},
        {"too few runs", 7, 1.0, 2, GateOutcome::not_judged, "7 runs, a step needs at least 10"},
    };
    for (const auto& c : cases) {
        const std::vector<double> values = levels(c.runs, 1000, 30, c.step);
        std::string text;
        for (size_t k = 0; k < c.runs; ++k) text += report(static_cast<int>(k), values[k]);
        write("Whets.txt", text);
        HistoryOptions options;
        options.files = {"Whets.txt"};
        options.fail_if_step_down_pct = c.pct;
        const HistoryResult result = history(options);
        ASSERT_EQ(result.series.size(), 1u) << c.name;
        ASSERT_TRUE(result.series[0].gate) << c.name;
        EXPECT_EQ(result.series[0].gate->outcome, c.outcome) << c.name;
        EXPECT_NE(result.series[0].gate->reason.find(c.reason), std::string::npos)
            << c.name << ": " << result.series[0].gate->reason;
    }
}

TEST_F(History, EstimatesWeighHalfUnlessAllAre)
{
    const std::vector<double> values = levels(30, 1000, 30, 1.0);
    std::string mixed, all;
    const std::string estimate = " Verdict: estimate: target time 0.5 s, under 10 s\n";
    for (size_t k = 0; k < 30; ++k) {
        mixed += report(static_cast<int>(k), values[k], k % 3 ? " Verdict: valid\n" : estimate);
        all += report(static_cast<int>(k), values[k], estimate, "00A00F11");
    }
    write("Whets.txt", mixed + all);
    HistoryOptions options;
    options.files = {"Whets.txt"};
    const HistoryResult result = history(options);
    ASSERT_EQ(result.series.size(), 2u);
    EXPECT_EQ(result.series[0].estimates, 10u);
    EXPECT_EQ(result.series[1].estimates, 30u);
    std::ostringstream out;
    write_history_text(out, result);
    EXPECT_NE(out.str().find("10 estimates (weighed half)"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("30 estimates (all alike: no valid run)"), std::string::npos)
        << out.str();
}

TEST_F(History, JsonDocumentsAndEveryWriter)
{
    using nlohmann::json;
    const std::vector<double> values = levels(24, 3000, 12, 0.9);
    for (int d = 0; d < 4; ++d) {
        json runs = json::array();
        for (int k = 0; k < 6; ++k) {
            const double mwips = values[static_cast<size_t>(d * 6 + k)];
            json summary = json::object();
            for (int f = 0; f < summary_figure_count; ++f) summary[summary_figure_keys[f]] = 10.0;
            summary["mwips"] = mwips;
            char date[64];
            std::snprintf(date, sizeof date, "2026-12-%02dT%02d:00:00+00:00", 1 + d, k);
            runs.push_back({{"index", k + 1},
                            {"run_date", date},
                            {"summary", summary},
                            {"verdict", {{"result", "valid"}}}});
        }
        const json document = {
            {"schema", "whetstone-results"},
            {"schema_version", 1},
            {"program", {{"compiler", "GNU 12.2.0"}, {"flags", "-O3"}, {"target", "x86_64"}}},
            {"context",
             {{"cpu_line", " CPU GenuineIntel, Features Code 1, Model Code 2, 2 MHz"},
              {"os_line", " Linux Version 6.18, build 44, Debian"}}},
            {"runs", runs},
            {"label", "nightly"},
            {"user_context", {{"commit", std::to_string(d)}}}};
        write("run" + std::to_string(d) + ".json", document.dump(2));
    }
    HistoryOptions options;
    options.files = {"run3.json", "run1.json", "run0.json", "run2.json"};
    const HistoryResult result = history(options);
    ASSERT_EQ(result.series.size(), 1u);
    const HistorySeries& s = result.series[0];
    EXPECT_EQ(s.build, "GNU 12.2.0, -O3, x86_64");
    ASSERT_EQ(s.levels.size(), 2u);
    EXPECT_EQ(s.levels[1].first, 12u);
    EXPECT_EQ(result.text(s.runs[12].context), "commit=2");
    EXPECT_EQ(result.text(s.runs[12].label), "nightly");

    std::ostringstream document, csv, markdown;
    write_history_json(document, result);
    const json read = json::parse(document.str());
    EXPECT_EQ(read["schema"], "whetstone-history");
    EXPECT_EQ(read["schema_version"], history_schema_version);
    EXPECT_EQ(read["series"][0]["levels"][1]["first_run"], 13);
    EXPECT_EQ(read["series"][0]["levels"][1]["first"]["source"]["file"], "run2.json");
    EXPECT_EQ(read["series"][0]["levels"][0]["change_pct"], nullptr);
    EXPECT_NEAR(read["series"][0]["levels"][1]["change_pct"].get<double>(), -10, 1);
    write_history_csv(csv, result);
    const std::string table = csv.str();
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);
    EXPECT_EQ(table.rfind("series,machine,settings,build,level,", 0), 0u) << table;
    write_history_markdown(markdown, result);
    EXPECT_NE(markdown.str().find("| level | from |"), std::string::npos) << markdown.str();
}

TEST_F(History, HtmlPageEscapesWhatItReadsAndEmbedsTheDocument)
{
    const std::vector<double> values = levels(30, 1000, 15, 0.95);
    std::string text;
    for (size_t k = 0; k < values.size(); ++k)
        text += report(static_cast<int>(k), values[k],
                       k == 15 ? " Label: </script><b x='1'>&amp;\x1b\n" : "");
    write("a.txt", text);
    HistoryOptions options;
    options.files = {"a.txt"};
    const HistoryResult result = history(options);
    std::ostringstream page, again, document;
    write_history_html(page, result);
    write_history_html(again, result);
    EXPECT_EQ(page.str(), again.str());
    const std::string html = page.str();
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("Content-Security-Policy"), std::string::npos);
    // The label as text in the table, never as markup.
    EXPECT_NE(html.find("<td>&lt;/script&gt;&lt;b x=&#39;1&#39;&gt;&amp;amp;"), std::string::npos)
        << html;
    EXPECT_EQ(html.find('\x1b'), std::string::npos);
    EXPECT_EQ(html.find("<b x"), std::string::npos);
    EXPECT_EQ(html.find("</script><b"), std::string::npos);
    // One chart with its steps: the median as a step line, the step marked.
    EXPECT_NE(html.find("<polyline"), std::string::npos);
    EXPECT_NE(html.find("step to level 2 at run 16"), std::string::npos) << html;
    // The embedded data: the history's JSON document, its '<', '>' and '&' escaped.
    const std::string start = "<script type=\"application/json\" id=\"whetstone-history\">";
    const size_t from = html.find(start);
    ASSERT_NE(from, std::string::npos);
    const size_t to = html.find("</script>", from);
    ASSERT_NE(to, std::string::npos);
    const std::string data = html.substr(from + start.size(), to - from - start.size());
    EXPECT_EQ(data.find_first_of("<>&"), std::string::npos) << data;
    write_history_json(document, result);
    EXPECT_EQ(nlohmann::json::parse(data), nlohmann::json::parse(document.str()));
}

}  // namespace
