#include "driver.h"
#include "loops/loops.h"

#include <cstdlib>
#include <cstring>

namespace whetstone {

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

void format_expected_text(const RunState& run, int test, char out[result_text_size])
{
    const int set = std::atoi(run.precision_setting) == 1 ? 1 : 2;
    format_result_text(expected_answer(set, test), out);
}

// The lines were formed when the run's figures were captured.
void run_self_check(RunState& run)
{
    for (int32_t k = 0; k < run.run_figures.self_check_line_count; ++k)
        report_printf(run, "%s\n", run.run_figures.self_check_lines[k]);
}

}  // namespace whetstone
