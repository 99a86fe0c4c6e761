// Stand-in loops for a cluster run's program: no real work, each loop taking
// a scripted time and giving the expected answer, so an MPI job of the real
// program runs in moments. The environment chooses, by MPI rank, the rank
// whose N5 answer is wrong (WHETSTONE_TEST_WRONG_RANK), the rank that runs
// at half speed (WHETSTONE_TEST_SLOW_RANK) and the rank that exits at its
// reported run without a word to the others (WHETSTONE_TEST_EXIT_RANK).
#include "driver/driver.h"
#include "loops/loop_table.h"
#include "loops/loops.h"

#include <cstdlib>
#include <string>

using namespace whetstone;

namespace {

// The rank OpenMPI's launcher gives the process; 0 without one.
int own_rank()
{
    const char* rank = std::getenv("OMPI_COMM_WORLD_RANK");
    return rank ? std::atoi(rank) : 0;
}

// The answers a run with the program's own settings expects.
const RunState standard_run;

bool chosen(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value && std::atoi(value) == own_rank();
}

}  // namespace

void whetstone::run_loops(int32_t passes, int32_t, int32_t calibration_attempt)
{
    if (calibration_attempt == 0 && chosen("WHETSTONE_TEST_EXIT_RANK")) std::exit(1);
    const double factor = calibration_attempt == 0 && chosen("WHETSTONE_TEST_SLOW_RANK") ? 2 : 1;
    LoopResults.check_sum = 0;
    for (int n = 1; n <= 8; ++n) {
        char expected[result_text_size];
        format_expected_text(standard_run, n, expected);
        double result = std::strtod(expected, nullptr);
        if (n == 5 && chosen("WHETSTONE_TEST_WRONG_RANK")) result = result * 1.5 + 1.0;
        record_loop(loop_info[n].heading, 1e6f * static_cast<float>(n) * static_cast<float>(passes),
                    loop_info[n].rate_kind, result, 1e-5 * passes * factor, calibration_attempt, n);
    }
}
