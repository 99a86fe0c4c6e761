// The report's layout texts, written once: the driver's writers put them in
// Whets.txt and compare's reader looks for them there.
#pragma once

namespace whetstone {

const char report_asterisk_line[] = " ********************************************************";
// The header line: " Whetstone Double Precision Benchmark Optimised via C/C++ " and the date.
const char report_title_start[] = " Whetstone ";
const char report_title_via[] = " via C/C++ ";
// Notes after the header line, each saying how the run differs from a standard one.
const char report_note_non_standard[] = " Non-standard";
const char report_note_threads[] = " Threads:";
// " Verdict: valid", or " Verdict: estimate: " and each reason, "; " between.
const char report_note_verdict[] = " Verdict: ";
// The verdict's two words, in the note, the console and the JSON alike.
const char verdict_valid_word[] = "valid";
const char verdict_estimate_word[] = "estimate";
// The user's own words: " Label: TEXT" and " Context: key=value, key=value".
const char report_note_label[] = " Label: ";
const char report_note_context[] = " Context: ";
// A run of --each-cpu: " CPU: 3, pinned (each CPU in turn, 4 of 8)".
const char report_note_cpu[] = " CPU: ";
// " Ranks: 4, total ... MWIPS, median ..., spread ...; hosts a (2), b (2)".
const char report_note_ranks[] = " Ranks:";
// " Non-standard target time: 2 seconds per run, not 10" ("1 second" for 1),
// made by format_target_time_note (report_notes.h).
const char target_time_note_prefix[] = " Non-standard target time: ";
// " Non-standard pass count: 1234 (x 100), given, not calibrated", made by
// format_given_passes_note (report_notes.h).
const char given_passes_note_prefix[] = " Non-standard pass count: ";
const char summary_heading_1[] =
    " MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal";
const char summary_heading_2[] =
    "  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS";
const char ratings_heading[] =
    " Vintrel Benchmark Ratings for Tollmark.txt where 100 MHz Pentium = 100";
const char ratings_line_format[] = " Integer Whets %d, Float Whets %d";
// The self-check: this line, or one line per test that differed:
// " Test 5 Non-standard result was ... instead of ...".
const char results_as_expected[] = " Numeric results were as expected";
const char differed_test_start[] = " Test ";
const char differed_test_result[] = " Non-standard result was ";
const char differed_test_expected[] = " instead of ";
// After the self-check of a threaded run, for each thread whose results differed.
const char differed_thread_format[] = " Thread %d on CPU %d: results differed";
// After the self-check of a cluster run, one line for each slow rank and each
// rank whose results differed: " Rank 2 on node2: slow, 45.0% below the median
// MWIPS", " Rank 3 on node2: results differed" (the start, the rank, " on ",
// the host, then one of the two endings). A slow rank's line goes on with its
// shortfall in the repeat that confirmed it (", 44.1% in the repeat"; a
// report of an earlier version has none), and ends, when the flag is an
// estimate, " (estimate: other tasks were runnable)" or " (estimate: ...
// could not be read)".
const char rank_line_start[] = " Rank ";
const char rank_line_host[] = " on ";
const char slow_rank_end_format[] = ": slow, %.1f%% below the median MWIPS";
const char slow_rank_repeat_format[] = ", %.1f%% in the repeat";
const char slow_rank_estimate_start[] = " (estimate: ";
const char slow_rank_estimate_runnable[] = "other tasks were runnable)";
const char slow_rank_estimate_unread[] = "whether other tasks were runnable could not be read)";
const char differed_rank_end[] = ": results differed";

}  // namespace whetstone
