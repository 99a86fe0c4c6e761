// Helpers of the comparison's tests: stored reports as the program writes
// them, and the parser's output collected.
#pragma once

#include "compare/read_results.h"
#include "compare/report_parser.h"
#include "compare/stored_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace whetstone;

// A report in the program's layout, with LF line breaks; `crlf` turns them
// into CR LF as the program writes them.
struct ReportText {
    // In the layout of C's asctime; read back, it is shown as 2026-12-13 19:19:59.
    std::string date = "Sun Dec 13 19:19:59 2026";
    std::vector<std::string> notes;
    // Eleven figures in the order of the heading that text() writes, so the third, 3672, is the
    // MWIPS.
    std::string figures =
        "   1147  12651   3672   1645   1214    755   97.6   53.2   3899   5267    789";
    std::vector<std::string> self_check = {" Numeric results were as expected"};
    bool ratings = false;
    bool system_lines = true;

    std::string text() const
    {
        std::string out = " ********************************************************\n\n";
        out += " Whetstone Double Precision Benchmark Optimised via C/C++ " + date + "\n";
        for (const std::string& note : notes) out += note + "\n";
        out += "\n MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal\n"
               "  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS\n";
        out += figures + "\n\n";
        if (ratings)
            out += " Vintrel Benchmark Ratings for Tollmark.txt where 100 MHz Pentium = 100\n"
                   " Integer Whets 130, Float Whets 68\n\n";
        for (const std::string& line : self_check) out += line + "\n";
        out += "\n";
        if (system_lines)
            out += " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)\n"
                   " CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21, 2096 MHz\n"
                   " Memory 24683572 KB, Free 24288108 KB\n\n";
        return out;
    }
};

// How many times `part` stands in `text`, overlapping or not.
inline size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search goes on one character after each match, so "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Expects text with LF alone: a CR LF already there would become CR CR LF.
inline std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct ReadBack {
    std::vector<StoredReport> reports;
    std::vector<ReadWarning> warnings;
    // Empty when the reading did not fail; warnings do not count as a failure.
    std::string failure;

    // All warnings as lines of file, line number and message, for a test to show when it fails.
    std::string warning_text() const
    {
        std::string text;
        for (const ReadWarning& w : warnings)
            text += w.file + ":" + std::to_string(w.line) + ": " + w.message + "\n";
        return text;
    }
};

// Everything read from `bytes` as the file `name`, or from the file at `path`.
inline ReadBack read_back(const std::string& bytes, const std::string& name = "Whets.txt")
{
    ReadBack back;
    std::istringstream in(bytes);
    // The callbacks hold `back` by reference and append in the order of reading. A named &&
    // parameter counts as an ordinary variable, so it takes std::move to hand the report over
    // instead of copying it.
    const Fallible failure = read_results_stream(
        in, name, [&back](StoredReport&& report) { back.reports.push_back(std::move(report)); },
        [&back](const ReadWarning& warning) { back.warnings.push_back(warning); });
    // A Fallible is true when something went wrong, the reverse of a success flag.
    if (failure) back.failure = failure->message;
    return back;
}

// The same collecting, but through the reader that opens the file itself, so no name is passed
// apart from the path.
inline ReadBack read_back_file(const std::string& path)
{
    ReadBack back;
    const Fallible failure = read_results_file(
        path, [&back](StoredReport&& report) { back.reports.push_back(std::move(report)); },
        [&back](const ReadWarning& warning) { back.warnings.push_back(warning); });
    if (failure) back.failure = failure->message;
    return back;
}
