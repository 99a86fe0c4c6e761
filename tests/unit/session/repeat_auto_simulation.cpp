// The coverage of the interval --repeat auto reports, by simulation: many
// sessions of simulated MWIPS runs, each going through check_stability run by
// run until it stops, and how often the reported 95 % interval of the median
// holds the true value (the machine's speed once settled: after a warm-up,
// or after a step change, the new level).
#include "output/session_records.h"
#include "session/repeat_until_stable.h"
#include "stats/descriptive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

using namespace whetstone;

namespace {

struct Scenario {
    const char* name;
    double spread;  // of independent runs, relative
    // The run's systematic offset (relative) by its number from 0.
    std::function<double(int)> offset;
    double truth;         // relative to 1
    double ar1 = 0;       // correlation of one run's noise with the last one's
    bool claimed = true;  // whether the coverage of 0.93 is claimed
    double floor = 0;     // where it is not: the least coverage pinned, 0 none
};

struct Coverage {
    double covered = 0;   // share of sessions whose interval holds the truth
    double bias_pct = 0;  // mean of (median - truth) / truth
    double mean_runs = 0;
    double stable = 0;  // share stopped as stable (not at the most runs)
};

Coverage simulate(const Scenario& s, int sessions, std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal(0, 1);
    const StabilityTarget target;  // +/-1 %, 5 to 30 runs
    Coverage c;
    for (int i = 0; i < sessions; ++i) {
        std::vector<double> mwips;
        double noise = normal(engine);
        StabilityCheck check;
        do {
            const int run = static_cast<int>(mwips.size());
            if (run > 0) noise = s.ar1 * noise + std::sqrt(1 - s.ar1 * s.ar1) * normal(engine);
            mwips.push_back(1000 * (1 + s.offset(run)) * (1 + s.spread * noise));
            check = check_stability(mwips, target);
        } while (check.stop == StopReason::not_yet);
        const double truth = 1000 * s.truth;
        const MedianInterval& m = check.interval;
        c.covered += m.low <= truth && truth <= m.high;
        c.bias_pct += (m.median - truth) / truth * 100;
        c.mean_runs += static_cast<double>(mwips.size());
        c.stable += check.stop == StopReason::stable;
    }
    c.covered /= sessions;
    c.bias_pct /= sessions;
    c.mean_runs /= sessions;
    c.stable /= sessions;
    return c;
}

double none(int)
{
    return 0;
}

TEST(RepeatAutoSimulation, TheReportedIntervalHoldsTheTruthAtLeast93PerCent)
{
    const Scenario scenarios[] = {
        {"independent, 0.25 % spread", 0.0025, none, 1},
        {"independent, 0.5 % spread", 0.005, none, 1},
        {"independent, 1 % spread", 0.01, none, 1},
        {"independent, 2 % spread", 0.02, none, 1},
        {"warm-up -1.5 % decaying over 3 runs, 0.25 %", 0.0025,
         [](int run) { return run < 3 ? -0.015 / (1 << run) : 0.0; }, 1},
        {"warm-up -1.5 % decaying over 3 runs, 0.5 %", 0.005,
         [](int run) { return run < 3 ? -0.015 / (1 << run) : 0.0; }, 1},
        // Slower warm-ups, told and pinned at what the rule reaches, not
        // claimed: the level they settle at is still moving when the
        // interval is narrow enough (docs/methodology.md).
        {"warm-up -1.5 % x exp(-run/3), 0.75 % (told)", 0.0075,
         [](int run) { return -0.015 * std::exp(-run / 3.0); }, 1, 0, false, 0.90},
        {"warm-up -1.5 % x exp(-run/5), 0.75 % (told)", 0.0075,
         [](int run) { return -0.015 * std::exp(-run / 5.0); }, 1, 0, false, 0.82},
        {"warm-up -1.5 % x exp(-run/5), 0.25 % (told)", 0.0025,
         [](int run) { return -0.015 * std::exp(-run / 5.0); }, 1, 0, false, 0.62},
        {"independent, 0.75 % spread", 0.0075, none, 1},
        {"step -2 % from run 6, 0.5 %", 0.005, [](int run) { return run >= 5 ? -0.02 : 0.0; },
         0.98},
        {"step +2 % from run 6, 0.25 %", 0.0025, [](int run) { return run >= 5 ? 0.02 : 0.0; },
         1.02},
        // Not independent: told, not claimed.
        {"AR(1) rho 0.5, 1 % spread (not claimed)", 0.01, none, 1, 0.5, false},
    };
    const int sessions = 2000;
    std::printf("%-44s %9s %9s %9s %8s\n", "scenario (target +/-1 %, 5-30 runs)", "coverage",
                "bias %", "runs", "stable");
    std::uint64_t seed = 7;
    for (const Scenario& s : scenarios) {
        const Coverage c = simulate(s, sessions, seed++);
        std::printf("%-44s %9.3f %+9.3f %9.1f %8.2f\n", s.name, c.covered, c.bias_pct, c.mean_runs,
                    c.stable);
        if (s.claimed) {
            EXPECT_GE(c.covered, 0.93) << s.name;
        } else if (s.floor > 0) {
            EXPECT_GE(c.covered, s.floor) << s.name;
        }
    }
}

// The verdict's spread of a session, 1.4826 x MAD / median over 1.5 %, at
// a run-to-run deviation of 0.75 %: how often a session of quiet runs is
// called an estimate for it, at 5, 30 and 100 runs. Unlike the range over
// the median it does not grow with the runs: it falls.
TEST(RepeatAutoSimulation, TheSpreadRuleDoesNotGrowWithTheNumberOfRuns)
{
    std::mt19937_64 engine(11);
    std::normal_distribution<double> normal(0, 1);
    const int sessions = 4000;
    double last = 1;
    std::printf("%-10s %10s %10s\n", "runs", "estimate", "by range");
    for (const int runs : {5, 30, 100}) {
        int robust = 0, by_range = 0;
        for (int i = 0; i < sessions; ++i) {
            std::vector<double> mwips;
            for (int k = 0; k < runs; ++k) mwips.push_back(1000 * (1 + 0.0075 * normal(engine)));
            const Statistics s = describe(mwips);
            robust += s.robust_spread > verdict_spread_limit;
            by_range += s.spread > 0.03;  // the rule it replaced
        }
        const double share = double(robust) / sessions;
        std::printf("%-10d %10.3f %10.3f\n", runs, share, double(by_range) / sessions);
        EXPECT_LE(share, last + 0.01) << runs;
        EXPECT_LE(share, 0.12) << runs;
        last = share;
    }
    EXPECT_LE(last, 0.01);
}

}  // namespace
