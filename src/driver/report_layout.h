// The report's layout texts, written once: the driver's writers put them in
// Whets.txt and compare's reader looks for them there.
#pragma once

const char report_asterisk_line[] = " ********************************************************";
// The header line: " Whetstone Double Precision Benchmark Optimised via C/C++ " and the date.
const char report_title_start[] = " Whetstone ";
const char report_title_via[] = " via C/C++ ";
// Notes after the header line, each saying how the run differs from a standard one.
const char report_note_non_standard[] = " Non-standard";
const char report_note_threads[] = " Threads:";
// The note of a run given a label of its own (--label TEXT).
const char report_note_label[] = " Label: ";
// " Non-standard target time: 2 seconds per run, not 10" ("1 second" for 1),
// made by format_target_time_note (report_notes.h).
const char target_time_note_prefix[] = " Non-standard target time: ";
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
