// Why `whetstone ab` pairs its rounds, by simulation: how often identical
// builds are called different under a machine that drifts, the paired design
// (A B, B A, ... on one CPU, judged round by round) against two sequential
// groups (every A run, then every B run, judged as compare judges groups);
// and how many rounds the paired design needs to find a real difference.
//
// A session is 2 x rounds runs in time order. The machine's speed at slot t
// is exp(drift(t) + e(t)), e an AR(1) series (e(t) = rho e(t-1) + innovation,
// stationary standard deviation sigma; rho 0 is independent run noise). A
// run's eleven figures are its MWIPS times that speed, each with a little
// noise of its own (a tenth of sigma), and side B's are A's times the true
// ratio. The verdicts are the program's own: compare_pairs for the paired
// design, compare_samples for the sequential one (BCa bootstrap included).
#include "compare/paired.h"
#include "compare/significance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace whetstone;

namespace {

struct Machine {
    double sigma = 0.005;     // run-to-run noise
    double rho = 0;           // its autocorrelation from one run to the next
    double step = 0;          // a change of speed half way (-0.05: 5 % slower)
    double linear = 0;        // a change of speed over the whole session
    bool all_figures = true;  // false: MWIPS alone, the others not simulated
};

// Each run's speed factor, in time order.
std::vector<double> speeds(std::mt19937_64& engine, const Machine& m, int slots)
{
    std::normal_distribution<double> normal(0, 1);
    std::vector<double> out;
    double e = m.sigma * normal(engine);
    for (int t = 0; t < slots; ++t) {
        if (t > 0) e = m.rho * e + std::sqrt(1 - m.rho * m.rho) * m.sigma * normal(engine);
        const double drift = std::log1p(m.step * (t >= slots / 2 ? 1 : 0)) +
                             std::log1p(m.linear * t / std::max(1, slots - 1));
        out.push_back(std::exp(drift + e));
    }
    return out;
}

FigureSet run_figures(std::mt19937_64& engine, const Machine& m, double speed, double ratio)
{
    std::normal_distribution<double> normal(0, 1);
    FigureSet f;
    for (int k = 0; k < summary_figure_count; ++k) {
        const double base = 100.0 * (k + 1);
        f[static_cast<size_t>(k)] =
            m.all_figures || k == mwips_figure
                ? base * speed * ratio * std::exp(0.1 * m.sigma * normal(engine))
                : std::nan("");
    }
    return f;
}

bool called(Verdict v)
{
    return v == Verdict::faster || v == Verdict::slower;
}

struct Session {
    Verdict paired = Verdict::no_clear_difference;
    bool paired_any_figure = false;
    bool clear_of_one = false;  // p < 0.05 and the interval excludes 1
    bool gate_fails = false;    // --fail-if-slower 1 would fail
};

// One paired session: round r runs A then B when r is even, B then A when
// odd; or, `random_order`, a coin decides each round.
Session paired_session(std::mt19937_64& engine, const Machine& m, int rounds, double ratio,
                       double threshold, bool random_order = false)
{
    const std::vector<double> speed = speeds(engine, m, 2 * rounds);
    std::vector<FigureSet> a, b;
    for (int r = 0; r < rounds; ++r) {
        const bool a_first = random_order ? engine() % 2 == 0 : r % 2 == 0;
        a.push_back(
            run_figures(engine, m, speed[static_cast<size_t>(2 * r + (a_first ? 0 : 1))], 1));
        b.push_back(
            run_figures(engine, m, speed[static_cast<size_t>(2 * r + (a_first ? 1 : 0))], ratio));
    }
    const PairedComparison c = compare_pairs(a, b, threshold);
    Session s;
    s.paired = c.figures[mwips_figure].comparison.verdict;
    for (int k = 0; k < summary_figure_count; ++k)
        s.paired_any_figure = s.paired_any_figure || called(c.figures[k].comparison.verdict);
    const SampleComparison& p = c.figures[mwips_figure].comparison;
    s.clear_of_one = p.test.p < p_value_limit && p.ratio.has_interval &&
                     !(p.ratio.low <= 1 && 1 <= p.ratio.high);
    s.gate_fails = paired_gate(c, 1).outcome == GateOutcome::fail;
    return s;
}

// Every A run first, then every B run, judged as two groups.
Verdict sequential_session(std::mt19937_64& engine, const Machine& m, int rounds, double threshold)
{
    const std::vector<double> speed = speeds(engine, m, 2 * rounds);
    std::vector<double> a, b;
    for (int t = 0; t < 2 * rounds; ++t)
        (t < rounds ? a : b)
            .push_back(run_figures(engine, m, speed[static_cast<size_t>(t)], 1)[mwips_figure]);
    return compare_samples(a, b, threshold).verdict;
}

const int rounds = 10;  // the default --rounds

TEST(PairedSimulation, IdenticalBuildsUnderDriftAreRarelyCalledDifferent)
{
    const struct {
        const char* name;
        Machine machine;
    } cases[] = {
        {"step -5 % half way, 0.5 % noise", {0.005, 0, -0.05, 0}},
        {"AR(1) rho 0.5, 1 % noise", {0.01, 0.5, 0, 0}},
        {"linear -3 % over the session, 0.5 % noise", {0.005, 0, 0, -0.03}},
        {"all three, 1 % noise", {0.01, 0.5, -0.05, -0.03}},
    };
    const int sessions = 1000, sequential_sessions = 300;
    std::printf("Identical builds, %d rounds (%d sessions paired, %d sequential), the share "
                "called different:\npaired: the MWIPS verdict (threshold 1 %%); paired p: p < "
                "0.05 and the interval clear of 1, no threshold; random p: the same with "
                "--order random; any: a verdict in any figure; sequent.: two groups' verdict\n",
                rounds, sessions, sequential_sessions);
    std::printf("%-44s %9s %9s %9s %9s %9s\n", "case", "paired", "paired p", "random p", "any",
                "sequent.");
    std::uint64_t seed = 42;
    for (const auto& c : cases) {
        std::mt19937_64 engine(seed++);
        int paired = 0, paired_zero = 0, random_zero = 0, any = 0, sequential = 0;
        for (int s = 0; s < sessions; ++s) {
            const Session one = paired_session(engine, c.machine, rounds, 1, default_threshold_pct);
            paired += called(one.paired);
            any += one.paired_any_figure;
            paired_zero += one.clear_of_one;
            random_zero += paired_session(engine, c.machine, rounds, 1, default_threshold_pct, true)
                               .clear_of_one;
        }
        for (int s = 0; s < sequential_sessions; ++s)
            sequential +=
                called(sequential_session(engine, c.machine, rounds, default_threshold_pct));
        const double sequential_rate = 100.0 * sequential / sequential_sessions;
        std::printf("%-44s %8.1f%% %8.1f%% %8.1f%% %8.1f%% %8.1f%%\n", c.name,
                    100.0 * paired / sessions, 100.0 * paired_zero / sessions,
                    100.0 * random_zero / sessions, 100.0 * any / sessions, sequential_rate);
        // The claim: the paired verdict, any figure, at most 5 %; the
        // sequential design far more often where its drift is a step or a
        // trend. Without the threshold, p and the interval alone: near 5 %
        // where the noise is independent; AR(1) noise leaves the alternating
        // order's rounds slightly correlated (lag one, 0.125), the random
        // order's not.
        EXPECT_LE(any, sessions / 20) << c.name;
        EXPECT_LE(random_zero, sessions * 7 / 100) << c.name;
        if (c.machine.rho == 0) {
            EXPECT_LE(paired_zero, sessions * 7 / 100) << c.name;
        }
        if (c.machine.step != 0 || c.machine.linear != 0) {
            EXPECT_GE(sequential_rate, 50) << c.name;
        }
    }
}

// The least rounds of a list at which a real difference of `ratio` is found
// in at least 90 % of sessions, by the verdict (threshold 1 %) and by p and
// the interval alone; 0 when none of the list reaches it.
TEST(PairedSimulation, RoundsNeededToFindARealDifference)
{
    const int candidates[] = {6,  7,  8,  9,  10, 12,  15,  20,  25,
                              30, 40, 50, 60, 80, 100, 130, 160, 200};
    const struct {
        double ratio, sigma;
    } cases[] = {{0.99, 0.005}, {0.97, 0.005}, {0.99, 0.02}, {0.97, 0.02}};
    const int sessions = 300;
    std::printf("\nRounds needed to find a real difference in 90 %% of %d sessions (independent "
                "run noise)\n",
                sessions);
    std::printf("%-28s %26s %26s %14s\n", "difference, run noise", "p < 0.05, interval clear",
                "verdict slower (1 %)", "gate 1 % at 10");
    std::uint64_t seed = 7;
    for (const auto& c : cases) {
        Machine m;
        m.sigma = c.sigma;
        m.all_figures = false;
        int needed_clear = 0, needed_verdict = 0;
        double rate_clear_at_10 = 0, rate_verdict_at_10 = 0, rate_gate_at_10 = 0;
        for (int n : candidates) {
            if (needed_clear && needed_verdict && n > 10) break;
            std::mt19937_64 engine(seed + static_cast<std::uint64_t>(n));
            int clear = 0, verdict = 0, gate = 0;
            for (int s = 0; s < sessions; ++s) {
                const Session one = paired_session(engine, m, n, c.ratio, default_threshold_pct);
                clear += one.clear_of_one;
                verdict += one.paired == Verdict::slower;
                gate += one.gate_fails;
            }
            if (n == 10) {
                rate_clear_at_10 = 100.0 * clear / sessions;
                rate_verdict_at_10 = 100.0 * verdict / sessions;
                rate_gate_at_10 = 100.0 * gate / sessions;
            }
            if (!needed_clear && clear >= sessions * 9 / 10) needed_clear = n;
            if (!needed_verdict && verdict >= sessions * 9 / 10) needed_verdict = n;
        }
        char name[64], a[64], b[64];
        std::snprintf(name, sizeof name, "%.0f %% slower, %.1f %% noise", (1 - c.ratio) * 100,
                      c.sigma * 100);
        std::snprintf(a, sizeof a, "%s (%.0f %% at 10)",
                      needed_clear ? std::to_string(needed_clear).c_str() : "> 200",
                      rate_clear_at_10);
        std::snprintf(b, sizeof b, "%s (%.0f %% at 10)",
                      needed_verdict ? std::to_string(needed_verdict).c_str() : "> 200",
                      rate_verdict_at_10);
        std::printf("%-28s %26s %26s %13.0f%%\n", name, a, b, rate_gate_at_10);
        // The aim behind the default of 10 rounds: a 1 % difference at 0.5 %
        // noise found (p < 0.05, the interval clear of 1) within 10 rounds.
        if (c.ratio == 0.99 && c.sigma == 0.005) {
            EXPECT_GT(needed_clear, 0);
            EXPECT_LE(needed_clear, rounds);
        }
    }
}

}  // namespace
