// Where a series of values changed its level: a penalised piecewise-constant
// fit found exactly by optimal partitioning (with PELT's pruning), on a noise
// scale estimated robustly from successive differences, and a straight line
// weighed against it so that a slow drift is called a trend rather than a
// ladder of steps. Pure functions over numbers.
#pragma once

#include <cstddef>
#include <vector>

namespace whetstone {

// The penalty per change, in units of the noise variance, is
// change_penalty_factor * ln(n); segments hold at least
// shortest_level_runs values. The factor is calibrated by simulation so that
// a flat series of 50 to 500 values shows a false change (a step or a trend)
// in at most 5 % of series.
const double change_penalty_factor = 3.0;
// A line is one parameter (its slope) where a step is two (its place and its
// size): it is charged trend_penalty_factor * ln(n).
const double trend_penalty_factor = 2.0;
const size_t shortest_level_runs = 5;
// The 95 % quantile of chi-square with one degree of freedom: the place
// interval holds every place whose cost is within this of the best.
const double place_interval_chi2 = 3.841458820694124;

// The noise's standard deviation for a unit weight: the median absolute
// successive difference, each scaled by sqrt(1/w[i] + 1/w[i-1]), over
// 0.6745 (the normal's MAD). A step moves one difference only. Never below
// `floor`. 0 for fewer than two values.
double successive_difference_scale(const std::vector<double>& y, const std::vector<double>& w,
                                   double floor);

// The minimal penalised cost partition of y: the cost of a segment is
// sum w[i] (y[i] - weighted mean)^2 / sigma^2, each change adds `penalty`,
// no segment is shorter than `shortest`. Returns the first index of each
// segment after the first (ascending), and the total penalised cost.
struct Partition {
    std::vector<size_t> starts;  // the first value of each new level
    double cost = 0;
};
Partition optimal_partition(const std::vector<double>& y, const std::vector<double>& w,
                            double sigma, double penalty, size_t shortest);

// A weighted straight line y = a + b (i - mean position), its residual cost
// in the same units, and the standard error of its slope.
struct LineFit {
    double intercept = 0;  // at the weighted mean position
    double slope = 0;      // per value
    double slope_error = 0;
    double mean_position = 0;
    double cost = 0;
};
LineFit fit_line(const std::vector<double>& y, const std::vector<double>& w, double sigma);

// The weighted mean of y over [from, to) and its standard error for noise sigma.
struct LevelFit {
    double mean = 0;
    double error = 0;
    double weight = 0;
};
LevelFit fit_level(const std::vector<double>& y, const std::vector<double>& w, size_t from,
                   size_t to, double sigma);

// The places a change between [from, at) and [at, to) could be, at 95 %:
// every place p with from + shortest <= p <= to - shortest whose two-level
// cost is within place_interval_chi2 of the best. Returns the first and last.
struct PlaceInterval {
    size_t first = 0;
    size_t last = 0;
};
PlaceInterval change_place_interval(const std::vector<double>& y, const std::vector<double>& w,
                                    size_t from, size_t at, size_t to, double sigma,
                                    size_t shortest);

// A wild run (a run taken while something else held the machine) is held
// to its neighbourhood: each value further than wild_run_limit sigma from
// the median of the values within wild_run_reach places of it (fewer at the
// ends) is set to that median plus or minus wild_run_limit sigma. A step
// moves the median with it, so steps stand; up to wild_run_reach wild runs
// in a row are held. Returns how many values were held.
const double wild_run_limit = 3.0;
const size_t wild_run_reach = 5;
size_t hold_wild_values(std::vector<double>& y, double sigma);

// The whole judgement of one series: its noise, its wild values held, then
// its levels, or a trend when a line costs less than the best partition.
struct ChangeModel {
    std::vector<double> values;  // as fitted: the wild ones held
    size_t held = 0;
    double sigma = 0;
    double penalty = 0;        // per step
    double trend_penalty = 0;  // for the line's slope
    Partition partition;
    LineFit line;
    bool trend = false;  // the line was chosen: a drift, no steps
};
ChangeModel fit_change_model(const std::vector<double>& y, const std::vector<double>& w,
                             double sigma_floor);

}  // namespace whetstone
