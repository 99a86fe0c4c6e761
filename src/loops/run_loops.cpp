#include "barrier.h"
#include "extended_kernels.h"
#include "loop_table.h"
#include "loops.h"

namespace whetstone {

namespace {

// Starting values, read once per loop through volatile so that the compiler
// cannot see them and foresee what a loop computes. Never read inside a loop.
struct StartingValues {
    double one, minus_one, two, three, half, factor, factor_high, level;
    int32_t one_i, two_i, three_i;
};
// The values in the record's order, as the statements name them.
// clang-format off
volatile StartingValues starting = {1.0, -1.0, 2.0, 3.0, 0.5, 0.49999975, 0.50000025, 0.75,
                                    1, 2, 3};
// clang-format on

void loop_n1(double cells[4], int32_t passes, int32_t iterations)
{
    // Worked on in locals and written back after timer_stop, which keeps the array accesses out of
    // the time, unlike in N2.
    double c0 = cells[0], c1 = cells[1], c2 = cells[2], c3 = cells[3];
    double factor = starting.factor;
    const double one = starting.one;
    timer_start();
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t i = 0; i < iterations; ++i) {
            c0 = (((c0 + c1) + c2) - c3) * factor;
            c1 = (((c0 + c1) - c2) + c3) * factor;
            c2 = (((c0 - c1) + c2) + c3) * factor;
            c3 = (((c1 - c0) + c2) + c3) * factor;
            keep_in_register(c0);
            keep_in_register(c1);
            keep_in_register(c2);
            keep_in_register(c3);
        }
        // Switches between 0.49999975 and about 0.50000025. With exactly 0.5, four equal values
        // would reproduce themselves, as (1 + 1 + 1 - 1) * 0.5 = 1; a pass slightly below shrinks
        // them and the next, slightly above, grows them back.
        factor = one - factor;
    }
    timer_stop();
    cells[0] = c0;
    cells[1] = c1;
    cells[2] = c2;
    cells[3] = c3;
}

void loop_n2(double cells[4], int32_t passes, int32_t iterations)
{
    double factor = starting.factor;
    const double divisor = starting.two;
    const double one = starting.one;
    timer_start();
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t i = 0; i < iterations; ++i) array_step(cells, factor, divisor);
        factor = one - factor;
    }
    timer_stop();
}

// Two iterations make a cycle: 1 goes through 2 and 1 to 0, and 0 goes through 3 and 0 to 1. An
// even total of iterations therefore returns the starting 1, an odd total 0.
int32_t loop_n3(int32_t passes, int32_t iterations)
{
    int32_t branch_state = starting.one_i;
    timer_start();
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t i = 0; i < iterations; ++i) {
            // A barrier after each statement, so that the three are not
            // merged into one test.
            branch_state = branch_state == 1 ? 2 : 3;
            keep_in_register(branch_state);
            branch_state = branch_state > 2 ? 0 : 1;
            keep_in_register(branch_state);
            branch_state = branch_state < 1 ? 1 : 0;
            keep_in_register(branch_state);
        }
    }
    timer_stop();
    return branch_state;
}

// The starting 1, 2, 3 reproduces itself in every iteration: fix_a = 1 * 1 * 1 = 1, fix_b = 6 - 2
// * 2 = 2, fix_c = 1 * 3 = 3. The subscripts below depend on this; other starting values could
// index outside the four cells.
void loop_n4(double cells[4], int32_t passes, int32_t iterations)
{
    int32_t fix_a = starting.one_i, fix_b = starting.two_i, fix_c = starting.three_i;
    timer_start();
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t i = 0; i < iterations; ++i) {
            // Multiplied left to right, as written: a compiler that starts
            // with the second product puts both multiplies on the chain.
            int32_t first_product = fix_a * (fix_b - fix_a);
            keep_in_register(first_product);
            fix_a = first_product * (fix_c - fix_b);
            keep_in_register(fix_a);
            // The barrier keeps c*b - (c-a)*b from being factored into a*b.
            int32_t product = fix_c * fix_b;
            keep_in_register(product);
            fix_b = product - (fix_c - fix_a) * fix_b;
            keep_in_register(fix_b);
            fix_c = (fix_c - fix_b) * (fix_b + fix_a);
            keep_in_register(fix_c);
            // Goes to cells[1], and the product below to cells[0]. Both are 6, so run_loops
            // records 12 for N4.
            cells[fix_c - 2] = fix_a + fix_b + fix_c;
            cells[fix_b - 2] = fix_a * fix_b * fix_c;
        }
    }
    timer_stop();
}

double loop_n5(int32_t passes, int32_t iterations)
{
    double angle_a = starting.half, angle_b = starting.half;
    double factor = starting.factor;
    const double divisor = starting.two;
    const double one = starting.one;
    // Entered before the timer starts and left after it stops, so the change of precision is not
    // timed. The saved word must reach the leaving call on every path out of the function.
    const uint16_t saved_control = x87_enter_double_precision();
    timer_start();
    for (int32_t pass = 0; pass < passes; ++pass) {
        n5_iterations(angle_a, angle_b, factor, divisor, iterations - 1);
        factor = one - factor;
    }
    timer_stop();
    x87_leave_double_precision(saved_control);
    return angle_b;
}

// A serial chain, each value needing the one before. The first iteration gives chain_a = 2 *
// 0.49999975 = 0.9999995, chain_b about 1.00000025 and chain_c, their mean, about 0.999999875; one
// factor below a half and one above keep the values near 1.
double loop_n6(int32_t passes, int32_t iterations)
{
    // chain_a's first value is never read (the loop sets it first); all three
    // start alike so that the loop reads as the others do.
    // The analyser's note stays on the line it names.
    // clang-format off
    double chain_a = starting.one, chain_b = starting.one,  // NOLINT(clang-analyzer-deadcode.DeadStores)
        chain_c = starting.one;
    // clang-format on
    const double factor = starting.factor;
    const double factor_high = starting.factor_high;
    const double divisor = starting.two;
    timer_start();
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t i = 0; i < iterations; ++i) {
            chain_a = (chain_b + chain_c) * factor;
            chain_b = (chain_a + chain_c) * factor_high;
            chain_c = (chain_a + chain_b) / divisor;
            keep_in_register(chain_a);
            keep_in_register(chain_b);
            keep_in_register(chain_c);
        }
    }
    timer_stop();
    return chain_c;
}

// From 1, 2, 3 the first iteration leaves 2, 3, 2 and the second 3, 2, 3, and these two states
// then alternate. The iterations per pass are a multiple of 616 and so even, which makes the
// recorded cells[2] equal to 3.
void loop_n7(double cells[4], int32_t passes, int32_t iterations)
{
    cells[0] = starting.one;
    cells[1] = starting.two;
    cells[2] = starting.three;
    timer_start();
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t i = 0; i < iterations; ++i) {
            // Each assignment is a real copy from one array element to
            // another, not a renaming of registers.
            cells[0] = cells[1];
            keep_in_memory(cells[0]);
            cells[1] = cells[2];
            keep_in_memory(cells[1]);
            cells[2] = cells[0];
            keep_in_memory(cells[2]);
        }
    }
    timer_stop();
}

double loop_n8(int32_t passes, int32_t iterations)
{
    double level = starting.level;
    const double factor_high = starting.factor_high;
    const uint16_t saved_control = x87_enter_double_precision();
    timer_start();
    // The level carries over from one pass to the next, and the factor stays the same throughout,
    // unlike the alternating one of N5.
    for (int32_t pass = 0; pass < passes; ++pass) n8_iterations(level, factor_high, iterations);
    timer_stop();
    x87_leave_double_precision(saved_control);
    return level;
}

// Operation count handed to record_loop: formed in double, passed in single precision.
float ops_count(double ops_per_pass, int32_t passes)
{
    // The product is formed in double because it can exceed the range of int32_t; the float then
    // keeps about seven digits of it.
    return static_cast<float>(ops_per_pass * passes);
}

}  // namespace

// Six repetitions of four statements, each with four operations, make the 96 operations per
// iteration that run_loops counts for N2. The last statement divides by the divisor where N1
// multiplies, so the alternating factor does not act on it directly.
WHET_REAL_CALL void array_step(double cells[4], double factor, double divisor)
{
    double c0 = cells[0], c1 = cells[1], c2 = cells[2], c3 = cells[3];
    for (int repetition = 0; repetition < 6; ++repetition) {
        c0 = (((c0 + c1) + c2) - c3) * factor;
        c1 = (((c0 + c1) - c2) + c3) * factor;
        c2 = (((c0 - c1) + c2) + c3) * factor;
        c3 = (((c1 - c0) + c2) + c3) / divisor;
    }
    cells[0] = c0;
    cells[1] = c1;
    cells[2] = c2;
    cells[3] = c3;
}

void run_loops(int32_t passes, int32_t pass_scale, int32_t calibration_attempt)
{
    const int32_t n1 = 12 * pass_scale;
    const int32_t n2 = 14 * pass_scale;
    const int32_t n3 = 345 * pass_scale;
    const int32_t n4 = 210 * pass_scale;
    const int32_t n5 = 32 * pass_scale;
    const int32_t n6 = 899 * pass_scale;
    const int32_t n7 = 616 * pass_scale;
    const int32_t n8 = 93 * pass_scale;
    const int attempt = calibration_attempt;

    LoopResults.check_sum = 0.0;
    double cells[4] = {starting.one, starting.minus_one, starting.minus_one, starting.minus_one};

    // N1 runs ten times the iterations its count covers and reports a tenth of its time.
    loop_n1(cells, passes, 10 * n1);
    record_loop(loop_info[1].heading, ops_count(loop_info[1].ops_per_iteration * n1, passes),
                loop_info[1].rate_kind, cells[3], elapsed_seconds / 10, attempt, 1);

    loop_n2(cells, passes, n2);
    record_loop(loop_info[2].heading, ops_count(loop_info[2].ops_per_iteration * n2, passes),
                loop_info[2].rate_kind, cells[3], elapsed_seconds, attempt, 2);

    const int32_t branch_state = loop_n3(passes, n3);
    record_loop(loop_info[3].heading, ops_count(loop_info[3].ops_per_iteration * n3, passes),
                loop_info[3].rate_kind, branch_state, elapsed_seconds, attempt, 3);

    loop_n4(cells, passes, n4);
    record_loop(loop_info[4].heading, ops_count(loop_info[4].ops_per_iteration * n4, passes),
                loop_info[4].rate_kind, cells[0] + cells[1], elapsed_seconds, attempt, 4);

    // N5 counts 32 x pass_scale iterations per pass but runs one fewer.
    const double angle_b = loop_n5(passes, n5);
    record_loop(loop_info[5].heading, ops_count(loop_info[5].ops_per_iteration * n5, passes),
                loop_info[5].rate_kind, angle_b, elapsed_seconds, attempt, 5);

    const double chain_c = loop_n6(passes, n6);
    record_loop(loop_info[6].heading, ops_count(loop_info[6].ops_per_iteration * n6, passes),
                loop_info[6].rate_kind, chain_c, elapsed_seconds, attempt, 6);

    loop_n7(cells, passes, n7);
    record_loop(loop_info[7].heading, ops_count(loop_info[7].ops_per_iteration * n7, passes),
                loop_info[7].rate_kind, cells[2], elapsed_seconds, attempt, 7);

    const double level = loop_n8(passes, n8);
    record_loop(loop_info[8].heading, ops_count(loop_info[8].ops_per_iteration * n8, passes),
                loop_info[8].rate_kind, level, elapsed_seconds, attempt, 8);
}

}  // namespace whetstone
