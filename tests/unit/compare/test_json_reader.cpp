// Reading the JSON documents of `whetstone --json` back.
#include "compare_support.h"

#include "compare/comparison_table.h"
#include "compare/json_reader.h"
#include "driver/report_notes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using namespace whetstone;

namespace {

using nlohmann::json;

// Builds one element of "runs". The full-precision summary is the same for each run except mwips;
// a false pass adds test 5 to "non_standard" and its matching line. The unknown member is there
// because the reader must pass over names it does not know without a warning.
json run_json(int index, double mwips, bool pass)
{
    json summary = {{"mflops_gmean", 1131.0}, {"vax_mips", 9412.0},   {"mwips", mwips},
                    {"mflops_1", 1644.994},   {"mflops_2", 1213.819}, {"mflops_3", 754.990},
                    {"cos_mops", 97.565},     {"exp_mops", 53.212},   {"fixpt_mops", 3899.437},
                    {"if_mops", 5266.755},    {"equal_mops", 788.715}};
    json self_check = {{"pass", pass},
                       {"non_standard", json::array()},
                       {"lines", {" Numeric results were as expected"}}};
    if (!pass) {
        // The outer braces make an array holding one object, since the element inside is an object
        // and not a name and value pair. Dropping a level would turn "non_standard" itself into
        // the object.
        self_check["non_standard"] = {
            {{"test", 5}, {"result_text", "0.1"}, {"expected_text", "0.2"}}};
        self_check["lines"] = {" Test 5 Non-standard result was 0.1 instead of 0.2"};
    }
    return {{"index", index},           {"run_date", "Sun Dec 13 21:15:03 2026"},
            {"mwips", mwips},           {"summary", summary},
            {"self_check", self_check}, {"unknown_member", {1, 2, 3}}};
}

// The valid base document that the tests copy and then alter in one respect. Its target of 2
// seconds is not the standard 10, which is why "target 2 s" turns up in the expected notes
// throughout.
json document_json()
{
    return {
        {"schema", "whetstone-results"},
        {"schema_version", 1},
        {"program", {{"name", "whetstone"}, {"version", "1.1.0"}}},
        {"context",
         {{"date", "2026-12-13T21:15:03+00:00"},
          {"os_line", " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)"},
          {"cpu_line", " CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21, 2096 MHz"},
          {"memory_line", " Memory 24683572 KB, Free 24288108 KB"}}},
        {"settings", {{"passes", 3660}, {"pass_scale", 100}, {"target_seconds", 2}, {"repeat", 2}}},
        {"runs", {run_json(1, 3671.834, true), run_json(2, 3605.5, false)}}};
}

TEST(JsonReader, EveryRunIsAReportWithTheDocumentsMachine)
{
    const ReadBack back = read_back(document_json().dump(2), "run.json");
    EXPECT_EQ(back.warnings.size(), 0u) << back.warning_text();
    ASSERT_EQ(back.reports.size(), 2u);
    const StoredReport& first = back.reports[0];
    EXPECT_EQ(first.figures[mwips_figure], 3671.834);  // unrounded
    // The figure keeps its full value while its text is rounded to the report's seven-character
    // field: 3671.834 becomes three blanks and 3672, and 97.565 becomes three blanks and 97.6.
    EXPECT_EQ(first.figure_texts[mwips_figure], "   3672");
    EXPECT_EQ(first.figure_texts[6], "   97.6");
    EXPECT_EQ(first.run_index, 1);
    EXPECT_EQ(report_source(first), "run.json, run 1");
    EXPECT_EQ(display_date(first.date_text), "2026-12-13 21:15:03");
    // The machine comes from the document's one "context" object, so both runs get it although
    // neither run object holds a system line.
    EXPECT_EQ(machine_label(first), "AMD 00B00F21 2096 MHz, Linux 6.18");
    EXPECT_TRUE(first.has_system_lines);
    EXPECT_EQ(first.self_check, SelfCheck::passed);
    EXPECT_EQ(notes_text(first), "target 2 s");
    const StoredReport& second = back.reports[1];
    EXPECT_EQ(second.self_check, SelfCheck::differed);
    // The number comes from the "test" member of the run's "non_standard" entry.
    EXPECT_EQ(second.differing_tests, std::vector<int>{5});
    EXPECT_EQ(self_check_text(second), "test 5");
}

TEST(JsonReader, TargetTimeNoteAsTheReportWritesIt)
{
    const struct {
        double seconds;
        const char* note;  // "" for none
        const char* shown;
    } cases[] = {
        {1, " Non-standard target time: 1 second per run, not 10", "target 1 s"},
        {2, " Non-standard target time: 2 seconds per run, not 10", "target 2 s"},
        {0.5, " Non-standard target time: 0.5 seconds per run, not 10", "target 0.5 s"},
        {1.5, " Non-standard target time: 1.5 seconds per run, not 10", "target 1.5 s"},
        {3600, " Non-standard target time: 3600 seconds per run, not 10", "target 3600 s"},
        {10, "", ""},
    };
    for (const auto& c : cases) {
        json document = document_json();
        // The value is stored as a double, so 1 is dumped as 1.0, whereas the base document holds
        // the integer 2. Both forms have to be accepted, and the note still has to show "1 s"
        // without decimals.
        document["settings"]["target_seconds"] = c.seconds;
        const ReadBack back = read_back(document.dump());
        ASSERT_EQ(back.reports.size(), 2u) << c.seconds;
        // The setting the report's note states, read back from the note alike.
        const std::optional<double> expected =
            *c.note ? parse_target_time_note(c.note) : std::optional<double>{};
        // For 10 seconds both sides are empty optionals: the standard target is stored as no
        // target at all, just as a report without the note would be.
        EXPECT_EQ(back.reports[0].target_seconds, expected) << c.seconds;
        if (*c.note) {
            // Guards the comparison above: if the note could not be parsed, the expected value
            // would be empty and could match an equally empty report.
            EXPECT_EQ(parse_target_time_note(c.note), c.seconds);
        }
        // The target time travels in its own field, so no note line may be made up for it as well.
        EXPECT_TRUE(back.reports[0].notes.empty()) << c.seconds;
        EXPECT_EQ(notes_text(back.reports[0]), c.shown) << c.seconds;
    }
}

// Each run's own verdict, as the note line its report carries; the settings
// shown are the same.
TEST(JsonReader, ARunsVerdictIsItsReportsNote)
{
    json document = document_json();
    // The first reason contains a comma itself, which is why the expected note line joins reasons
    // with a semicolon. The verdict's own "notes" member does not appear in that line.
    document["runs"][0]["verdict"] = {{"result", "estimate"},
                                      {"reasons", {"target time 2 s, under 10 s", "clock moved"}},
                                      {"notes", {"virtual machine"}}};
    document["runs"][1]["verdict"] = {{"result", "valid"}, {"reasons", json::array()}};
    const ReadBack back = read_back(document.dump());
    ASSERT_EQ(back.reports.size(), 2u);
    EXPECT_EQ(back.reports[0].notes.back(),
              " Verdict: estimate: target time 2 s, under 10 s; clock moved");
    // With an empty list of reasons the line ends after the result, with no colon left hanging.
    EXPECT_EQ(back.reports[1].notes.back(), " Verdict: valid");
    // The verdict line is kept among the notes but adds nothing to the short text, which still
    // shows just the target.
    EXPECT_EQ(notes_text(back.reports[0]), "target 2 s");
}

TEST(JsonReader, NullFigureIsNotFiniteAndThreadsThatDifferedAreNamed)
{
    json document = document_json();
    // JSON has no NaN, and nlohmann's dump writes one as null. A null figure therefore reads back
    // as NaN and the run is kept, unlike a figure given as text, for which the run is skipped.
    document["runs"][0]["summary"]["cos_mops"] = nullptr;
    document["settings"]["threads"] = 2;
    document["runs"][0]["threads"] = {{{"index", 1}, {"self_check", {{"pass", true}}}},
                                      {{"index", 2}, {"self_check", {{"pass", false}}}}};
    const ReadBack back = read_back(document.dump());
    ASSERT_EQ(back.reports.size(), 2u);
    EXPECT_TRUE(std::isnan(back.reports[0].figures[6]));
    EXPECT_EQ(back.reports[0].differing_threads, std::vector<int>{2});
    // The run's own self-check says it passed; the failure of thread 2 alone is enough to replace
    // "ok".
    EXPECT_EQ(self_check_text(back.reports[0]), "thread 2");
    EXPECT_EQ(notes_text(back.reports[0]), "target 2 s, 2 threads");
}

TEST(JsonReader, RanksThatDifferedAreNamed)
{
    json document = document_json();
    document["settings"]["ranks"] = 3;
    document["runs"][0]["ranks"] = {{{"rank", 0}, {"self_check", {{"pass", true}}}},
                                    {{"rank", 1}, {"self_check", {{"pass", false}}}},
                                    {{"rank", 2}, {"self_check", {{"pass", false}}}}};
    const ReadBack back = read_back(document.dump());
    ASSERT_FALSE(back.reports.empty());
    EXPECT_EQ(back.reports[0].differing_ranks, (std::vector<int>{1, 2}));
    // The run's own self-check passed here too, so the differing ranks must override it. Ranks
    // count from 0, so the second and third entries are ranks 1 and 2.
    EXPECT_EQ(back.reports[0].self_check, SelfCheck::differed);
    EXPECT_EQ(self_check_text(back.reports[0]), "ranks 1,2");
    EXPECT_EQ(notes_text(back.reports[0]), "target 2 s, 3 ranks");

    // A slow rank is shown beside a self-check that passed.
    document["runs"][0]["ranks"] = {
        {{"rank", 0}, {"self_check", {{"pass", true}}}, {"slow", false}},
        {{"rank", 1}, {"self_check", {{"pass", true}}}, {"slow", true}}};
    const ReadBack slow = read_back(document.dump());
    ASSERT_FALSE(slow.reports.empty());
    EXPECT_EQ(slow.reports[0].slow_ranks, (std::vector<int>{1}));
    EXPECT_EQ(self_check_text(slow.reports[0]), "ok, slow rank 1");

    // A flag that is an estimate says so; a rank marked an estimate but not
    // slow is not shown.
    document["runs"][0]["ranks"] = {
        {{"rank", 0}, {"self_check", {{"pass", true}}}, {"slow", false}, {"estimate", true}},
        {{"rank", 1}, {"self_check", {{"pass", true}}}, {"slow", true}, {"estimate", true}},
        {{"rank", 2}, {"self_check", {{"pass", true}}}, {"slow", true}, {"estimate", false}}};
    const ReadBack estimate = read_back(document.dump());
    ASSERT_FALSE(estimate.reports.empty());
    // Rank 0 is an estimate but not slow, and rank 2 is slow but not an estimate; a rank needs
    // both flags to be listed here.
    EXPECT_EQ(estimate.reports[0].estimated_slow_ranks, (std::vector<int>{1}));
    // Firm slow ranks are named before estimated ones, so rank 2 comes ahead of rank 1 in spite of
    // the numbering.
    EXPECT_EQ(self_check_text(estimate.reports[0]), "ok, slow rank 2, slow rank 1 (estimate)");
}

TEST(JsonReader, WholeNumbersSignedOrNotAreFiguresToo)
{
    json document = document_json();
    document["runs"][0]["summary"]["mwips"] = 3672;
    document["runs"][0]["summary"]["if_mops"] = -2;
    // The largest unsigned 64-bit value does not fit a signed integer. As a double it rounds to 2
    // to the power 64, and so does the literal it is compared with below, so the exact comparison
    // holds.
    document["runs"][0]["summary"]["fixpt_mops"] = 18446744073709551615ull;
    document["runs"][0]["index"] = 18446744073709551615ull;  // too large: the position is used
    const ReadBack back = read_back(document.dump());
    ASSERT_EQ(back.reports.size(), 2u);
    EXPECT_EQ(back.reports[0].figures[2], 3672.0);
    EXPECT_EQ(back.reports[0].figures[9], -2.0);
    EXPECT_EQ(back.reports[0].figures[8], 18446744073709551615.0);
    // Positions count from 1, so the first run gets 1 when its own index cannot be held.
    EXPECT_EQ(back.reports[0].run_index, 1);
}

TEST(JsonReader, DocumentsItCannotReadAreSkippedWithOneWarning)
{
    json no_summary = document_json();
    no_summary["runs"][1].erase("summary");
    json text_figure = document_json();
    text_figure["runs"][0]["summary"]["mwips"] = "3672";
    json other_schema = document_json();
    // The dump sorts members by name, so "schema" is written after "runs". The runs have already
    // gone by when the schema turns out wrong, yet no report may come out.
    other_schema["schema"] = "something-else";
    json version_2 = document_json();
    version_2["schema_version"] = 2;
    json no_runs = document_json();
    no_runs.erase("runs");
    json empty_runs = document_json();
    empty_runs["runs"] = json::array();
    const std::string cut_short = document_json().dump(2).substr(0, 300);
    // The expected line is the one the cut falls in: the line breaks before the cut, plus one.
    const long last_line =
        1 + static_cast<long>(std::count(cut_short.begin(), cut_short.end(), '\n'));
    const struct {
        const char* name;
        std::string bytes;
        size_t reports;
        long line;
        const char* warning_part;
    } cases[] = {
        {"a run without summary", no_summary.dump(), 1, 0, "skipped run 2: its summary figures"},
        {"a figure that is text", text_figure.dump(), 1, 0, "skipped run 1"},
        {"another schema", other_schema.dump(), 0, 1, "not whetstone results"},
        {"schema version 2", version_2.dump(), 0, 1, "schema version other than 1"},
        {"no runs", no_runs.dump(), 0, 1, "without \"runs\""},
        {"empty runs", empty_runs.dump(), 0, 0, "no runs in the document"},
        {"cut short", cut_short, 0, last_line, "not a JSON document"},
        {"syntax error on line 3", "{\n \"schema\": 1,\n ]\n}", 0, 3, "not a JSON document"},
        {"byte order mark and blanks", "\xEF\xBB\xBF \n{", 0, 2, "not a JSON document"},
        {"deeply nested", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}", 0,
         1, "not whetstone results"},
        {"blanks beyond 16 MB", "{" + std::string(16u << 20, ' ') + "}", 0, 1,
         "not whetstone results"},
    };
    for (const auto& c : cases) {
        const ReadBack back = read_back(c.bytes, "run.json");
        EXPECT_EQ(back.reports.size(), c.reports) << c.name;
        // Has to stop the test when it fails, because the checks below index the first warning.
        ASSERT_EQ(back.warnings.size(), 1u) << c.name << "\n" << back.warning_text();
        EXPECT_EQ(back.warnings[0].line, c.line) << c.name;
        EXPECT_NE(back.warnings[0].message.find(c.warning_part), std::string::npos)
            << c.name << ": " << back.warnings[0].message;
    }
}

}  // namespace

namespace {

// Read as a stream of events: a document far beyond what a whole parse
// would hold in a few MB, every run read, the label that follows the runs
// (as the writer orders its members) given to each.
TEST(JsonReader, DocumentOfManyRunsReadAsAStreamWithItsLaterMembers)
{
    json document = document_json();
    json runs = json::array();
    for (int i = 1; i <= 30000; ++i) runs.push_back(run_json(i, 3000.0 + i, true));
    // This copies the array, so from here on a change reaches the text only if it is made through
    // the document.
    document["runs"] = runs;
    document["label"] = "nightly";
    document["user_context"] = {{"commit", "abc"}, {"n", "7"}};
    runs[0]["verdict"] = {{"result", "estimate"}};
    document["runs"][1]["verdict"] = {{"result", "estimate"}, {"reasons", {"x"}}};
    const std::string text = document.dump(2);
    // Keeps the test meaningful: over 30000 runs, 16 MB is about 559 bytes a run, and a leaner run
    // object could drop the text below that size.
    ASSERT_GT(text.size(), size_t{16} << 20);
    const ReadBack back = read_back(text, "big.json");
    EXPECT_EQ(back.warnings.size(), 0u) << back.warning_text();
    ASSERT_EQ(back.reports.size(), 30000u);
    // The last run was built with 3000 + 30000, so a lost, repeated or reordered run would show
    // here or in the index below.
    EXPECT_EQ(back.reports[29999].figures[mwips_figure], 33000.0);
    EXPECT_EQ(back.reports[29999].run_index, 30000);
    EXPECT_EQ(back.reports[0].label, "nightly");
    EXPECT_FALSE(back.reports[0].estimate);
    EXPECT_TRUE(back.reports[1].estimate);
    // "user_context" is dumped after "runs", so its pairs have to be given to runs that were read
    // before it; the sixth run stands for the rest.
    ASSERT_EQ(back.reports[5].context.size(), 2u);
    EXPECT_EQ(back.reports[5].context[0], (std::pair<std::string, std::string>{"commit", "abc"}));
}

}  // namespace
