// How often identical groups are called different: the family-wise
// false-positive rate of compare's verdicts, by simulation. Each simulated
// pair is two groups of 10 runs drawn from the same machine: every run's eight
// loop times move together (the run's speed) and each on its own, and the
// eleven figures are made from them as a run makes them (MWIPS and Vax MIPS
// from the summed times, MFLOPS Gmean from the three MFLOPS loops). A pair is a
// false positive when any figure's verdict is faster or slower.
//
// A verdict needs the judged p below 0.05 (and more: the interval, the
// threshold), so the share of pairs with any judged p below 0.05 bounds the
// verdicts' rate from above; it costs no resampling and is what 1000 pairs
// a case are counted by. The verdicts themselves, bootstrap included, are
// counted on fewer pairs.
#include "compare/groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace whetstone;

namespace {

// Seconds of each loop at the machine's own speed, and its work.
const double loop_seconds[8] = {0.9, 1.1, 1.3, 1.4, 0.8, 1.9, 1.2, 1.4};
const double loop_work[8] = {1400, 1200, 750, 95, 52, 3900, 5200, 790};

StoredReport simulated_run(std::mt19937_64& engine, double run_spread, double loop_spread,
                           bool printed, const std::string& file)
{
    std::normal_distribution<double> normal(0, 1);
    const double run_factor = 1 + run_spread * normal(engine);
    double t[8], total = 0, weighted = 0;
    for (int k = 0; k < 8; ++k) {
        t[k] = loop_seconds[k] * run_factor * (1 + loop_spread * normal(engine));
        total += t[k];
        weighted += t[k] * (k < 3 ? 0.5 : 1.0);
    }
    StoredReport r;
    r.file = file;
    r.line = printed ? 1 : 0;
    r.run_index = printed ? 0 : 1;
    // The report's column order: Gmean, Vax MIPS, MWIPS, MFLOPS 1-3, then
    // Cos, Exp, Fixpt, If, Equal (loops 5, 8, 4, 3, 7 here by position).
    const double rate[8] = {loop_work[0] / t[0], loop_work[1] / t[1], loop_work[2] / t[2],
                            loop_work[3] / t[3], loop_work[4] / t[4], loop_work[5] / t[5],
                            loop_work[6] / t[6], loop_work[7] / t[7]};
    r.figures[0] = std::cbrt(rate[0] * rate[1] * rate[2]);
    r.figures[1] = 100000 / weighted;
    r.figures[2] = 36000 / total;
    for (int k = 0; k < 8; ++k) r.figures[3 + k] = rate[k];
    for (int k = 0; k < summary_figure_count; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, r.figures[k] < 100 ? "%7.1f" : "%7.0f", r.figures[k]);
        r.figure_texts[k] = text;
        if (printed) r.figures[k] = std::strtod(text, nullptr);
    }
    return r;
}

struct FamilyRate {
    int pairs = 0;
    int any_judged = 0;  // any figure with its judged p below 0.05 (the bound)
    int any_raw = 0;     // the same without Holm's adjustment
    int verdict_pairs = 0;
    int any_verdict = 0;  // a verdict of faster or slower in any figure
};

FamilyRate simulate(int pairs, int verdict_pairs, double run_spread, double loop_spread,
                    bool printed, double threshold_pct, std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    FamilyRate rate;
    for (int p = 0; p < pairs; ++p) {
        std::vector<StoredReport> reports;
        for (int i = 0; i < 20; ++i)
            reports.push_back(
                simulated_run(engine, run_spread, loop_spread, printed, i < 10 ? "a" : "b"));
        const std::vector<ReportGroup> groups = group_reports(reports, GroupBy::file);
        std::vector<double> raw;
        for (int k = 0; k < summary_figure_count; ++k)
            raw.push_back(mann_whitney_u(group_sample(reports, groups[0], k),
                                         group_sample(reports, groups[1], k))
                              .p);
        bool any_judged = false, any_raw = false;
        for (double q : judged_p_values(raw, mwips_figure))
            any_judged = any_judged || q < p_value_limit;
        for (double q : raw) any_raw = any_raw || q < p_value_limit;
        ++rate.pairs;
        rate.any_judged += any_judged;
        rate.any_raw += any_raw;
        if (p >= verdict_pairs) continue;
        const GroupComparison c = compare_groups(reports, groups, 0, threshold_pct);
        bool any = false;
        for (int k = 0; k < summary_figure_count; ++k) {
            const Verdict v = c.figures[k].versus[1].verdict;
            any = any || v == Verdict::faster || v == Verdict::slower;
        }
        ++rate.verdict_pairs;
        rate.any_verdict += any;
        EXPECT_TRUE(!any || any_judged);  // the bound holds pair by pair
    }
    return rate;
}

TEST(FamilySimulation, IdenticalGroupsAreCalledDifferentAtMostFivePerCent)
{
    const struct {
        const char* name;
        double run_spread, loop_spread;
        bool printed;
        double threshold;
    } cases[] = {
        {"1 % run, 0.5 % loop, JSON, threshold 0", 0.01, 0.005, false, 0},
        {"0.3 % run, 1 % loop, JSON, threshold 0", 0.003, 0.01, false, 0},
        {"2 % run, 2 % loop, JSON, threshold 1 %", 0.02, 0.02, false, 1},
        {"1 % run, 0.5 % loop, printed, threshold 0", 0.01, 0.005, true, 0},
    };
    const int pairs = 1000, verdict_pairs = 50;
    std::printf("%-42s %14s %14s %20s\n", "10 v 10 identical groups", "judged p<0.05", "raw p<0.05",
                "verdict (pairs)");
    std::uint64_t seed = 1;
    for (const auto& c : cases) {
        const FamilyRate r = simulate(pairs, verdict_pairs, c.run_spread, c.loop_spread, c.printed,
                                      c.threshold, seed++);
        std::printf("%-42s %13.1f%% %13.1f%% %12.1f%% (%d)\n", c.name,
                    100.0 * r.any_judged / r.pairs, 100.0 * r.any_raw / r.pairs,
                    100.0 * r.any_verdict / r.verdict_pairs, r.verdict_pairs);
        // The claim: at most 5 % of 1000 pairs, any figure.
        EXPECT_LE(r.any_judged, pairs / 20) << c.name;
    }
}

}  // namespace
