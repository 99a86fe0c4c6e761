// Two sides measured in turn, round by round (`whetstone ab`, or stored runs
// interleaved by hand): each figure judged pair by pair. The ratio of a round
// is the other side's figure over the baseline's; the test is the Wilcoxon
// signed-rank test of the rounds' log ratios, the ratio shown is the exp of
// their Hodges-Lehmann estimate, its interval the exact one that goes with
// the test. A drift of the machine that both sides of a round share cancels
// out of the round's ratio, and what is left of it shows in the trends.
#pragma once

#include "significance.h"
#include "stored_report.h"
#include "output/failure.h"
#include "stats/signed_rank.h"

#include <array>
#include <string>
#include <vector>

namespace whetstone {

// Below this many pairs no 95 % interval exists and the smallest two-sided p
// is 2/2^5 = 0.0625: no test.
const int minimum_pairs_for_test = 6;

using FigureSet = std::array<double, summary_figure_count>;

// A series' drift over the rounds: the Mann-Kendall p and the Theil-Sen
// slope of its logarithm, in per cent a round and over the whole series.
struct Trend {
    double p = 1;
    double pct_per_round = 0;
    double pct_over_rounds = 0;
    bool trends = false;  // p < 0.05
};
Trend trend_of(const std::vector<double>& values);

struct PairedFigure {
    SignedRank test;  // of the log ratios
    // The shared rule's inputs and verdict: the ratio exp(estimate) and its
    // interval, the test's p, the family's adjusted p.
    SampleComparison comparison;
    std::vector<double> ratios;  // round by round
    Trend ratio_trend;
};

struct PairedComparison {
    int pairs = 0;
    double threshold_pct = default_threshold_pct;
    int primary_figure = mwips_figure;
    PairedFigure figures[summary_figure_count];
    // Each side's own drift over the rounds, of the primary figure.
    Trend baseline_trend;
    Trend other_trend;
};

// `baseline[k]` and `other[k]` are round k's figures of the two sides, in
// the order the rounds were run. `resolution` is the step the figures are
// printed to (0: full precision), per figure. The primary figure is judged on
// its own p; the others are Holm-adjusted among themselves and judged only
// when the primary figure's verdict is faster or slower, as compare_groups
// does.
PairedComparison compare_pairs(const std::vector<FigureSet>& baseline,
                               const std::vector<FigureSet>& other, double threshold_pct,
                               int primary_figure = mwips_figure,
                               const FigureSet& resolution = FigureSet{});

// Why a paired figure cannot be judged ("" when it can).
std::string why_pairs_not_judged(const PairedComparison& comparison, int figure);
// --fail-if-slower on the primary figure, by compare's rule.
GateResult paired_gate(const PairedComparison& comparison, double pct);

// "Wilcoxon signed-rank test (exact p), Hodges-Lehmann ratio with its exact
// 95 % interval": how a figure was judged.
std::string paired_method_text(const PairedFigure& figure);

// Stored runs of two groups interleaved by hand, paired by the time each
// run began (in the order read where two began in the same second): the
// runs in time order must alternate between the groups, one of each side
// making a pair, and both groups must hold as many. Returns the pairs as
// indexes of `reports` (baseline first), or the failure that says which runs
// cannot be paired.
struct RunPair {
    size_t baseline = 0;
    size_t other = 0;
};
Outcome<std::vector<RunPair>> pair_by_time(const std::vector<StoredReport>& reports,
                                           const std::vector<size_t>& baseline,
                                           const std::vector<size_t>& other);

}  // namespace whetstone
