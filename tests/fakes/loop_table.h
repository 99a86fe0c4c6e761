// A table of loop figures built for a test, in place of the loops' own:
// speeds, results and times set by loop number, each into the field the
// real loops fill, so that a test names only the figures it is about.
#pragma once

#include "driver/driver.h"
#include "loops/loop_table.h"
#include "loops/loops.h"

#include <cstdio>
#include <cstdlib>

using namespace whetstone;

class LoopTable {
public:
    // Every figure zero, no heading.
    LoopTable() : table_() {}

    // The headings and rate kinds the loops record.
    LoopTable& headings()
    {
        for (int n = 1; n <= 8; ++n) {
            std::snprintf(table_.heading[n], sizeof table_.heading[n], "%s", loop_info[n].heading);
            table_.rate_kind[n] = loop_info[n].rate_kind;
        }
        return *this;
    }

    // Loop n's speed: MFLOPS for loops 1, 2 and 6, MOPS for the others.
    LoopTable& speed(int n, double rate)
    {
        (loop_info[n].rate_kind == RateKind::mflops ? table_.mflops : table_.mops)[n] = rate;
        return *this;
    }

    // The eight speeds in the order of the report's summary line: MFLOPS 1,
    // 2 and 3 (loops 1, 2, 6), then the MOPS of loops 5, 8, 4, 3 and 7.
    LoopTable& summary_speeds(double n1, double n2, double n6, double n5, double n8, double n4,
                              double n3, double n7)
    {
        return speed(1, n1)
            .speed(2, n2)
            .speed(6, n6)
            .speed(5, n5)
            .speed(8, n8)
            .speed(4, n4)
            .speed(3, n3)
            .speed(7, n7);
    }

    LoopTable& result(int n, double value)
    {
        table_.result[n] = value;
        return *this;
    }

    // Every result the answer the self-check expects of a standard build.
    LoopTable& expected_results()
    {
        const RunState standard;
        for (int n = 1; n <= 8; ++n) {
            char text[result_text_size];
            format_expected_text(standard, n, text);
            table_.result[n] = std::strtod(text, nullptr);
        }
        return *this;
    }

    // `seconds` in all, spread evenly over the loops, with the check sum of a
    // run that was not wrong.
    LoopTable& seconds(double total)
    {
        for (int n = 1; n <= 8; ++n) table_.seconds[n] = total / 8;
        table_.total_seconds = total;
        table_.check_sum = 1;
        return *this;
    }

    LoopTable& ops(int n, double count)
    {
        table_.ops[n] = count;
        return *this;
    }

    const LoopResultsTable& table() const { return table_; }

private:
    LoopResultsTable table_;
};
