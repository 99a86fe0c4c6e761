#include "driver.h"
#include "../loops/loops.h"

#include <cstdlib>
#include <cstring>

const char* precision_setting = "2";

namespace {

// The expected results of calibration attempt 1 (pass count 1, pass scale
// 100) as IEEE 754 bit patterns: set 1 from a single-precision computation,
// set 2 from a double-precision one.
const uint64_t expected_answer_bits[2][9] = {
    {0, 0xBFF1FEFA1FFFFFFF, 0xBFF1F6C620000000, 0x3FF0000000000000, 0x4028000000000000,
     0x3FDFF0611FFFFFFF, 0x3FEFFFFFC0000000, 0x4008000000000000, 0x3FE8091500000000},
    {0, 0xBFF1FBD5222305EF, 0xBFF1F32ECB795085, 0x3FF0000000000000, 0x4028000000000000,
     0x3FDFF018E4FF0181, 0x3FEFFFFFBEFD3F02, 0x4008000000000000, 0x3FE80834921C559F},
};

double expected_answer(int set, int test)
{
    double answer;
    std::memcpy(&answer, &expected_answer_bits[set - 1][test], sizeof answer);
    return answer;
}

}  // namespace

void check_results(const double result[9], SelfCheckOutcome& outcome)
{
    const int set = std::atoi(precision_setting) == 1 ? 1 : 2;
    for (int k = 1; k <= 8; ++k) format_result_text(expected_answer(set, k), outcome.expected_text[k]);

    outcome.non_standard_count = 0;
    for (int i = 1; i <= 8; ++i) {
        format_result_text(result[i], outcome.result_text[i]);
        outcome.differed[i] = std::strcmp(outcome.expected_text[i], outcome.result_text[i]) != 0;
        if (outcome.differed[i]) outcome.non_standard_count += 1;
    }
}

void run_self_check()
{
    SelfCheckOutcome outcome;
    check_results(LoopResults.result, outcome);
    for (int i = 1; i <= 8; ++i) {
        if (outcome.differed[i]) {
            report_printf(" Test %d Non-standard result was %s instead of %s\n", i,
                          outcome.result_text[i], outcome.expected_text[i]);
        }
    }
    if (outcome.non_standard_count == 0) report_printf(" Numeric results were as expected\n");
}
