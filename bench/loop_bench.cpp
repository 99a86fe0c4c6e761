// How close each loop comes to the machine's limit. Every loop is a chain of
// dependent operations, so its fastest possible speed is set by the latencies
// of those operations. This program
//   1. times the shipped run_loops at two pass counts ten times apart (the
//      ratio of the times must be close to 10: the work grows with the passes);
//   2. converts each loop's time to time-stamp-counter cycles per iteration;
//   3. measures, with small dependent-chain micro-benchmarks on this machine,
//      the latency of every operation the loops use, in the same cycles;
//   4. computes each loop's dependency-chain bound from its statements and
//      prints the ratio of measured cycles to bound.
#include "loops/extended_kernels.h"
#include "loops/loops.h"
#include "platform/platform.h"
#include "platform/windows_api.h"

#include <cstdio>
#include <initializer_list>

using namespace whetstone;

#if !defined(__x86_64__) && !defined(__i386__)
int main()
{
    std::printf("loop_bench measures x86 latencies only\n");
    return 0;
}
#else

namespace {

// ---------------------------------------------------------------------------
// Time-stamp counter

double now_seconds()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Counts of the time-stamp counter per second, against the performance counter.
double tsc_hz()
{
    double best = 0;
    for (int trial = 0; trial < 5; ++trial) {
        const double start = now_seconds();
        const uint32_t tsc_start = rdtsc_low();
        double end;
        do end = now_seconds(); while (end - start < 0.02);
        const uint32_t ticks = rdtsc_low() - tsc_start;
        const double hz = ticks / (end - start);
        if (hz > best) best = hz;
    }
    return best;
}

// ---------------------------------------------------------------------------
// Latency micro-benchmarks: one chain of dependent operations, eight to a
// round, timed with the time-stamp counter; the fastest of several tries.

enum Operation {
    op_alu,          // 32-bit integer add
    op_imul,         // 32-bit integer multiply
    op_add,          // double add (SSE2)
    op_mul,          // double multiply
    op_div,          // double divide by 2.0
    op_forward,      // a double stored and loaded back: store-to-load forwarding
    op_x87_add,      // x87 add, subtract, multiply, divide, 53-bit precision control
    op_x87_mul,
    op_x87_div,
    op_fsincos,
    op_fcos,
    op_fpatan,
    op_fyl2x,
    op_fprem,
    op_f2xm1,
    op_fscale,
    op_x87_frame,    // the multiply by zero and add that chain the x87 functions
    op_add_mul,      // an add and a multiply in one chain: the bypass between units
    operation_count
};

const char* const operation_names[operation_count] = {
    "integer add", "integer multiply", "add", "multiply", "divide", "store+load",
    "x87 fadd", "x87 fmul", "x87 fdiv", "fsincos", "fcos", "fpatan", "fyl2x", "fprem",
    "f2xm1", "fscale", "x87 frame", "add+mul"};

double latency[operation_count];
// Cycles an x87 function occupies the processor when nothing waits for it
// (its reciprocal throughput): microcoded, these do not overlap each other.
double issue[operation_count];
// Extra latency when a double add takes a multiply's or divide's result, or
// the other way round.
double bypass;

// An x87 function op in a chain that gives it the same argument every time:
// x <- x0 + op(x) * 0, with 0 in st(1) and x0 in st(2) after the op.
#define X87_CHAIN(op_text)                                                        \
    asm volatile("fldl %[x0]\n\t"                                                 \
                 "fldz\n\t"                                                       \
                 "fldl %[x0]\n\t"                                                 \
                 "1:\n\t" op_text "fmul %%st(1), %%st\n\t"                        \
                 "fadd %%st(2), %%st\n\t"                                         \
                 "decl %[n]\n\t"                                                  \
                 "jnz 1b\n\t"                                                     \
                 "fstp %%st(0)\n\t"                                               \
                 "fstp %%st(0)\n\t"                                               \
                 "fstp %%st(0)\n\t"                                               \
                 : [n] "+r"(n)                                                    \
                 : [x0] "m"(x0)                                                   \
                 : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc")

#define EIGHT(text) text text text text text text text text

// Runs `rounds` rounds of the chain; returns the operations per round.
int run_chain(Operation operation, int32_t rounds)
{
    int32_t n = rounds;
    int32_t i1 = 1, i2 = 0;
    double d = 1.0;
    const double zero = 0.0, one = 1.0, two = 2.0;
    double memory = 1.0;
    switch (operation) {
    case op_alu:
        asm volatile("1:\n\t" EIGHT("addl %[z], %[a]\n\t") "decl %[n]\n\tjnz 1b"
                     : [a] "+r"(i1), [n] "+r"(n) : [z] "r"(i2) : "cc");
        return 8;
    case op_imul:
        asm volatile("1:\n\t" EIGHT("imull %[z], %[a]\n\t") "decl %[n]\n\tjnz 1b"
                     : [a] "+r"(i1), [n] "+r"(n) : [z] "r"(1) : "cc");
        return 8;
    case op_add:
        asm volatile("1:\n\t" EIGHT("addsd %[z], %[x]\n\t") "decl %[n]\n\tjnz 1b"
                     : [x] "+x"(d), [n] "+r"(n) : [z] "x"(zero) : "cc");
        return 8;
    case op_mul:
        asm volatile("1:\n\t" EIGHT("mulsd %[o], %[x]\n\t") "decl %[n]\n\tjnz 1b"
                     : [x] "+x"(d), [n] "+r"(n) : [o] "x"(one) : "cc");
        return 8;
    case op_add_mul:
        asm volatile("1:\n\t" EIGHT("addsd %[z], %[x]\n\tmulsd %[o], %[x]\n\t") "decl %[n]\n\tjnz 1b"
                     : [x] "+x"(d), [n] "+r"(n) : [z] "x"(zero), [o] "x"(one) : "cc");
        return 8;
    case op_div:  // divide by two and multiply back: the multiply is subtracted later
        asm volatile("1:\n\t" EIGHT("divsd %[t], %[x]\n\tmulsd %[t], %[x]\n\t") "decl %[n]\n\tjnz 1b"
                     : [x] "+x"(d), [n] "+r"(n) : [t] "x"(two) : "cc");
        return 8;
    case op_forward:
        asm volatile("1:\n\t" EIGHT("movsd %[m], %%xmm0\n\tmovsd %%xmm0, %[m]\n\t")
                     "decl %[n]\n\tjnz 1b"
                     : [m] "+m"(memory), [n] "+r"(n) : : "xmm0", "cc");
        return 8;
    case op_x87_add:
        asm volatile("fldz\n\tfld1\n\t1:\n\t" EIGHT("fadd %%st(1), %%st\n\t")
                     "decl %[n]\n\tjnz 1b\n\tfstp %%st(0)\n\tfstp %%st(0)"
                     : [n] "+r"(n) : : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
        return 8;
    case op_x87_mul:
        asm volatile("fld1\n\tfld1\n\t1:\n\t" EIGHT("fmul %%st(1), %%st\n\t")
                     "decl %[n]\n\tjnz 1b\n\tfstp %%st(0)\n\tfstp %%st(0)"
                     : [n] "+r"(n) : : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
        return 8;
    case op_x87_div:  // divide and multiply by two: the multiply is subtracted later
        asm volatile("fldl %[t]\n\tfld1\n\t1:\n\t" EIGHT("fdiv %%st(1), %%st\n\tfmul %%st(1), %%st\n\t")
                     "decl %[n]\n\tjnz 1b\n\tfstp %%st(0)\n\tfstp %%st(0)"
                     : [n] "+r"(n) : [t] "m"(two) : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
        return 8;
    default:
        break;
    }
    // The x87 functions, each at an argument like those the loops give it.
    double x0 = 0.5;
    switch (operation) {
    case op_fsincos:  // N5: sine and cosine of an angle near 0.5
        X87_CHAIN("fsincos\n\tfstp %%st(1)\n\t");
        break;
    case op_fcos:  // N5: cosine of a sum near 1.0
        x0 = 1.0;
        X87_CHAIN("fcos\n\t");
        break;
    case op_fpatan:  // N5: arctangent of a quotient near 1.56
        x0 = 1.5574;
        X87_CHAIN("fld1\n\tfpatan\n\t");
        break;
    case op_fyl2x:  // N8: logarithm of a level between 0.75 and 1
        x0 = 0.875;
        X87_CHAIN("fldln2\n\tfxch %%st(1)\n\tfyl2x\n\t");
        break;
    case op_fprem:  // N8: remainder of an exponent between -1 and 0 by 1
        x0 = -0.4;
        X87_CHAIN("fld1\n\tfxch %%st(1)\n\tfprem\n\tfstp %%st(1)\n\t");
        break;
    case op_f2xm1:
        x0 = -0.4;
        X87_CHAIN("f2xm1\n\t");
        break;
    case op_fscale:  // N8: scaling by 2^0
        x0 = 0.875;
        X87_CHAIN("fscale\n\t");
        break;
    case op_x87_frame:
        X87_CHAIN("");
        break;
    default:
        break;
    }
    return 1;
}

// Independent evaluations of one x87 function, at the same argument as above.
#define X87_FREE(op_text)                                                         \
    asm volatile("1:\n\t"                                                         \
                 "fldl %[x0]\n\t" op_text "fstp %%st(0)\n\t"                     \
                 "decl %[n]\n\t"                                                  \
                 "jnz 1b\n\t"                                                     \
                 : [n] "+r"(n)                                                    \
                 : [x0] "m"(x0)                                                   \
                 : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc")

double measure_issue(Operation operation)
{
    const int32_t rounds = 20000;
    double best = 1e30;
    for (int trial = 0; trial < 7; ++trial) {
        int32_t n = rounds;
        double x0 = 0.5;
        const uint32_t start = rdtsc_low();
        switch (operation) {
        case op_fsincos: X87_FREE("fsincos\n\tfstp %%st(0)\n\t"); break;
        case op_fcos: x0 = 1.0; X87_FREE("fcos\n\t"); break;
        case op_fpatan: x0 = 1.5574; X87_FREE("fld1\n\tfpatan\n\t"); break;
        case op_fyl2x: x0 = 0.875; X87_FREE("fldln2\n\tfxch %%st(1)\n\tfyl2x\n\t"); break;
        case op_fprem: x0 = -0.4; X87_FREE("fld1\n\tfxch %%st(1)\n\tfprem\n\tfstp %%st(1)\n\t"); break;
        case op_f2xm1: x0 = -0.4; X87_FREE("f2xm1\n\t"); break;
        default: return 0;
        }
        const double cycles = static_cast<double>(rdtsc_low() - start) / rounds;
        if (cycles < best) best = cycles;
    }
    return best;
}

double measure_latency(Operation operation)
{
    const int32_t rounds = operation >= op_fsincos ? 20000 : 100000;
    double best = 1e30;
    for (int trial = 0; trial < 7; ++trial) {
        const uint32_t start = rdtsc_low();
        const int per_round = run_chain(operation, rounds);
        const uint32_t ticks = rdtsc_low() - start;
        const double cycles = static_cast<double>(ticks) / (static_cast<double>(rounds) * per_round);
        if (cycles < best) best = cycles;
    }
    return best;
}

void measure_latencies()
{
    const uint16_t saved = x87_enter_double_precision();
    for (int k = 0; k < operation_count; ++k) {
        latency[k] = measure_latency(static_cast<Operation>(k));
        issue[k] = measure_issue(static_cast<Operation>(k));
    }
    x87_leave_double_precision(saved);
    bypass = (latency[op_add_mul] - latency[op_add] - latency[op_mul]) / 2;
    if (bypass < 0) bypass = 0;
    // Chains that carry extra work to keep their argument: take that work off.
    latency[op_div] -= latency[op_mul];
    latency[op_x87_div] -= latency[op_x87_mul];
    for (int k = op_fsincos; k <= op_fscale; ++k) latency[k] -= latency[op_x87_frame];
}

// ---------------------------------------------------------------------------
// Dependency-chain bounds. A kernel is a list of steps in program order, each
// computing one variable from up to three others with one operation; a
// variable that no step computes (a constant such as `factor`) is always
// ready. Running the list many times with unlimited execution units gives the
// cycles per iteration that the longest chain of dependent operations needs.
// With `serial` set, one more limit is modelled: the x87 functions are
// microcoded, and one starts only when the one before it in program order has
// been issued. That is an upper estimate (the processor overlaps them a
// little); the bound proper is the larger of the plain chain and the issue
// time of all the functions of one iteration back to back.

const int max_steps = 200;
const int max_variables = 32;

struct Step {
    Operation operation;
    int result;
    int source[3];  // -1: none
};

struct Kernel {
    const char* name;
    Step steps[max_steps];
    int step_count;
};

void add_step(Kernel& kernel, Operation operation, int result, int a, int b = -1, int c = -1)
{
    kernel.steps[kernel.step_count++] = Step{operation, result, {a, b, c}};
}

// The unit family of a double operation, for the bypass delay: 1 adder,
// 2 multiplier and divider, 0 anything else.
int unit_family(Operation operation)
{
    if (operation == op_add) return 1;
    if (operation == op_mul || operation == op_div) return 2;
    return 0;
}

double chain_bound(const Kernel& kernel, bool serial)
{
    double ready[max_variables] = {};
    int made_by[max_variables] = {};
    double sequencer_free = 0;
    const int warm = 200, measured = 1000;
    double start = 0;
    for (int iteration = 0; iteration < warm + measured; ++iteration) {
        if (iteration == warm) {
            start = 0;
            for (double time : ready) start = time > start ? time : start;
        }
        for (int s = 0; s < kernel.step_count; ++s) {
            const Step& step = kernel.steps[s];
            const int family = unit_family(step.operation);
            double time = 0;
            for (int source : step.source) {
                if (source < 0) continue;
                double arrival = ready[source];
                if (family && made_by[source] && made_by[source] != family) arrival += bypass;
                if (arrival > time) time = arrival;
            }
            if (serial && issue[step.operation] > 0) {
                if (sequencer_free > time) time = sequencer_free;
                sequencer_free = time + issue[step.operation];
            }
            ready[step.result] = time + latency[step.operation];
            made_by[step.result] = family;
        }
    }
    double end = 0;
    for (double time : ready) end = time > end ? time : end;
    return (end - start) / measured;
}

double issue_time(const Kernel& kernel)
{
    double total = 0;
    for (int s = 0; s < kernel.step_count; ++s) total += issue[kernel.steps[s].operation];
    return total;
}

// Variables of the kernels.
enum { c0, c1, c2, c3, t0, t1, t2, t3, a, b, c, s, d, den, num, q, g, w, f, i, h, x, constant };

// c_result <- (((x op1 y) op2 z) op3 w) op4 factor, as three adds and one multiply or divide.
void add_statement(Kernel& k, int result, int first, int second, int third, int fourth,
                   Operation last)
{
    add_step(k, op_add, t0, first, second);
    add_step(k, op_add, t0, t0, third);
    add_step(k, op_add, t0, t0, fourth);
    add_step(k, last, result, t0, constant);
}

void build_n1(Kernel& k)
{
    add_statement(k, c0, c0, c1, c2, c3, op_mul);
    add_statement(k, c1, c0, c1, c2, c3, op_mul);
    add_statement(k, c2, c0, c1, c2, c3, op_mul);
    add_statement(k, c3, c1, c0, c2, c3, op_mul);
}

// One call of array_step: the cells come in through memory from the previous
// call's stores, six repetitions run in registers, the cells go back out.
void build_n2(Kernel& k)
{
    for (int cell : {c0, c1, c2, c3}) add_step(k, op_forward, cell, cell);
    for (int repetition = 0; repetition < 6; ++repetition) {
        add_statement(k, c0, c0, c1, c2, c3, op_mul);
        add_statement(k, c1, c0, c1, c2, c3, op_mul);
        add_statement(k, c2, c0, c1, c2, c3, op_mul);
        add_statement(k, c3, c1, c0, c2, c3, op_div);
    }
}

// Each conditional assignment at least one integer operation on the state.
void build_n3(Kernel& k)
{
    for (int statement = 0; statement < 3; ++statement) add_step(k, op_alu, a, a);
}

void build_n4(Kernel& k)
{
    add_step(k, op_alu, t0, b, a);      // b - a
    add_step(k, op_imul, t0, a, t0);    // a * (b - a)
    add_step(k, op_alu, t1, c, b);      // c - b
    add_step(k, op_imul, a, t0, t1);
    add_step(k, op_imul, t0, c, b);     // c * b
    add_step(k, op_alu, t1, c, a);      // c - a
    add_step(k, op_imul, t1, t1, b);    // (c - a) * b
    add_step(k, op_alu, b, t0, t1);
    add_step(k, op_alu, t0, c, b);      // c - b
    add_step(k, op_alu, t1, b, a);      // b + a
    add_step(k, op_imul, c, t0, t1);
}

// The statement of N5 for angle g (a, then b), in the order the x87 code runs it.
void add_n5_statement(Kernel& k, int angle)
{
    add_step(k, op_x87_add, s, a, b);
    add_step(k, op_fcos, s, s);
    add_step(k, op_x87_add, d, a, b);
    add_step(k, op_fcos, d, d);
    add_step(k, op_x87_add, den, s, d);
    add_step(k, op_x87_add, den, den);         // - 1.0
    add_step(k, op_fsincos, num, angle);        // sin and cos of g
    add_step(k, op_x87_mul, t0, num);           // divisor * sin g
    add_step(k, op_x87_mul, t0, t0, num);       // * cos g
    add_step(k, op_x87_div, q, t0, den);
    add_step(k, op_fpatan, q, q);
    add_step(k, op_x87_mul, angle, q);          // factor * atan q
}

void build_n5(Kernel& k)
{
    add_n5_statement(k, a);
    add_n5_statement(k, b);
}

void build_n6(Kernel& k)
{
    add_step(k, op_add, t0, b, c);
    add_step(k, op_mul, a, t0);
    add_step(k, op_add, t0, a, c);
    add_step(k, op_mul, b, t0);
    add_step(k, op_add, t0, a, b);
    add_step(k, op_div, c, t0);
}

// Each assignment copies a cell through memory: a store, then a load of it.
void build_n7(Kernel& k)
{
    add_step(k, op_forward, c0, c1);
    add_step(k, op_forward, c1, c2);
    add_step(k, op_forward, c2, c0);
}

void build_n8(Kernel& k)
{
    add_step(k, op_fyl2x, t0, x);               // L = ln x
    add_step(k, op_x87_div, t0, t0);            // / factor_high
    add_step(k, op_x87_mul, t0, t0);            // * 0.5
    add_step(k, op_x87_mul, w, t0);             // * log2(e)
    add_step(k, op_fprem, f, w);                // f = w - trunc(w)
    add_step(k, op_x87_add, i, w, f);           // i = w - f
    add_step(k, op_f2xm1, h, f);
    add_step(k, op_x87_add, h, h);              // 1 + (2^f - 1)
    add_step(k, op_fscale, x, h, i);            // h * 2^i
}

Kernel kernels[9];

// ---------------------------------------------------------------------------
// The shipped loops, timed by their own timer.

// Iterations of each loop per pass at pass_scale 100, and the factor that
// turns its recorded seconds back into the measured time (N1 records a tenth).
const double iterations_per_pass[9] = {0, 12000, 1400, 34500, 21000, 3199, 89900, 61600, 9300};
const double recorded_share[9] = {0, 0.1, 1, 1, 1, 1, 1, 1, 1};

// The fastest of `tries` runs of each loop at `passes`; seconds per loop.
void time_loops(int32_t passes, int tries, double seconds[9])
{
    for (int n = 1; n <= 8; ++n) seconds[n] = 1e30;
    for (int t = 0; t < tries; ++t) {
        LoopResults.total_seconds = 0;
        run_loops(passes, 100, 2);
        for (int n = 1; n <= 8; ++n) {
            const double measured = LoopResults.seconds[n] / recorded_share[n];
            if (measured < seconds[n]) seconds[n] = measured;
        }
    }
}

}  // namespace

int main()
{
    prepare_floating_point();
    const double hz = tsc_hz();
    measure_latencies();

    std::printf("Latencies on this machine, time-stamp-counter cycles (%.0f MHz):\n", hz / 1e6);
    for (int k = 0; k < operation_count; ++k) {
        if (k == op_x87_frame || k == op_add_mul) continue;
        std::printf("  %-16s %7.2f", operation_names[k], latency[k]);
        if (issue[k] > 0) std::printf("  (back to back %6.2f)", issue[k]);
        std::printf("\n");
    }
    std::printf("  %-16s %7.2f  (a double add taking a multiply's result or the reverse)\n\n",
                "bypass", bypass);

    build_n1(kernels[1]);
    build_n2(kernels[2]);
    build_n3(kernels[3]);
    build_n4(kernels[4]);
    build_n5(kernels[5]);
    build_n6(kernels[6]);
    build_n7(kernels[7]);
    build_n8(kernels[8]);

    const int32_t low_passes = 100, high_passes = 1000;
    double low[9], high[9];
    time_loops(low_passes, 5, low);
    time_loops(high_passes, 2, high);

    std::printf("Loop  t(%d)/t(%d)  cycles/iter   chain  x87 issue   bound  measured/bound"
                "  serial x87\n", high_passes, low_passes);
    for (int n = 1; n <= 8; ++n) {
        const double cycles = high[n] * hz / (iterations_per_pass[n] * high_passes);
        const double chain = chain_bound(kernels[n], false);
        const double issued = issue_time(kernels[n]);
        const double bound = chain > issued ? chain : issued;
        std::printf("N%d    %9.3f   %10.2f  %6.2f  %9.2f  %6.2f  %8.3f  %14.2f\n", n,
                    high[n] / low[n], cycles, chain, issued, bound, cycles / bound,
                    chain_bound(kernels[n], true));
    }
    std::printf("\nCycles of the time-stamp counter. N2's iteration is one array_step call\n"
                "(24 statements).\n");
    return 0;
}
#endif
