/*
 * Finds where a weighted series shifts level and judges whether steps or a straight drift explain
 * it better. fit_change_model takes the noise scale from the raw series, clips outlying values
 * with it, then gives the clipped copy to both optimal_partition and fit_line, whose costs share
 * one unit and so can be compared. The partition search and change_place_interval both price
 * segments through SegmentCosts. Weights are read at the same indices as the values, so the two
 * vectors must line up.
 */
#include "change_points.h"
#include "median_interval.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace whetstone {

namespace {

// The normal distribution's median absolute deviation over its sigma.
const double normal_mad = 0.6744897501960817;

// Prefix sums of w, w y and w y^2, so that any segment's cost takes O(1).
class SegmentCosts {
public:
    SegmentCosts(const std::vector<double>& y, const std::vector<double>& w, double sigma)
        : s0_(y.size() + 1), s1_(y.size() + 1), s2_(y.size() + 1), scale_(1 / (sigma * sigma))
    {
        // Centred first: the sums of squares then keep their precision.
        centre_ = y.empty() ? 0 : median(y);
        for (size_t i = 0; i < y.size(); ++i) {
            const double v = y[i] - centre_;
            s0_[i + 1] = s0_[i] + w[i];
            s1_[i + 1] = s1_[i] + w[i] * v;
            s2_[i + 1] = s2_[i] + w[i] * v * v;
        }
    }

    // The cost of the values [from, to).
    double cost(size_t from, size_t to) const
    {
        const double s0 = s0_[to] - s0_[from];
        if (s0 <= 0) return 0;
        const double s1 = s1_[to] - s1_[from];
        const double s2 = s2_[to] - s2_[from];
        // The weighted squares about the segment's own mean, without a pass over it: centred
        // values 1 and 3 at weight 1 give 10 - 4 * 4 / 2 = 2. Rounding can take a near-constant
        // segment slightly below 0, hence the clamp.
        return std::max(0.0, s2 - s1 * s1 / s0) * scale_;
    }

    double weight(size_t from, size_t to) const { return s0_[to] - s0_[from]; }
    double mean(size_t from, size_t to) const
    {
        return (s1_[to] - s1_[from]) / weight(from, to) + centre_;
    }

private:
    std::vector<double> s0_, s1_, s2_;
    double scale_;
    double centre_ = 0;
};

}  // namespace

double successive_difference_scale(const std::vector<double>& y, const std::vector<double>& w,
                                   double floor)
{
    if (y.size() < 2) return floor;
    std::vector<double> d;
    d.reserve(y.size() - 1);
    // A value of weight w has variance sigma^2 / w and a difference has the sum of both, so
    // dividing by its root puts the differences on sigma's scale. Two unit weights divide by
    // sqrt(2).
    for (size_t i = 1; i < y.size(); ++i)
        d.push_back(std::fabs(y[i] - y[i - 1]) / std::sqrt(1 / w[i] + 1 / w[i - 1]));
    return std::max(floor, median(d) / normal_mad);
}

Partition optimal_partition(const std::vector<double>& y, const std::vector<double>& w,
                            double sigma, double penalty, size_t shortest)
{
    const size_t n = y.size();
    const SegmentCosts costs(y, w, sigma);
    Partition result;
    shortest = std::max<size_t>(shortest, 1);
    if (n < 2 * shortest) {
        result.cost = costs.cost(0, n);
        return result;
    }
    const double infinite = std::numeric_limits<double>::infinity();
    std::vector<double> best(n + 1, infinite);  // best[t]: values [0, t), changes penalised
    std::vector<size_t> last(n + 1, 0);         // the start of the last segment of best[t]
    // Each segment adds a penalty below, the first included; starting at minus one penalty cancels
    // that, so k changes pay k penalties.
    best[0] = -penalty;
    // The candidates for the last segment's start. A candidate that PELT's
    // rule prunes at t may still end a segment shorter than `shortest` after
    // t, where t itself cannot: it stays until then.
    struct Candidate {
        size_t start;
        size_t pruned_at;  // 0: not pruned
    };
    std::vector<Candidate> candidates;
    for (size_t t = shortest; t <= n; ++t) {
        const size_t newest = t - shortest;
        // Starts 1 to shortest - 1 are left out, since the segment before them would be too short.
        // With shortest 5, t = 5 adds start 0 and t = 10 adds start 5.
        if (newest == 0 || newest >= shortest) candidates.push_back({newest, 0});
        double found = infinite;
        size_t from = 0;
        for (const Candidate& c : candidates) {
            const double value = best[c.start] + costs.cost(c.start, t) + penalty;
            if (value < found) {
                found = value;
                from = c.start;
            }
        }
        best[t] = found;
        last[t] = from;
        size_t kept = 0;
        for (Candidate c : candidates) {
            if (c.pruned_at && t - c.pruned_at >= shortest) continue;
            // Once this holds, starting at t beats starting at c.start for later ends that t can
            // serve, because splitting a segment never raises its cost. With shortest 5, a start
            // pruned at 20 is still tried up to t = 25.
            if (!c.pruned_at && best[c.start] + costs.cost(c.start, t) > best[t]) c.pruned_at = t;
            candidates[kept++] = c;
        }
        candidates.resize(kept);
    }
    // Walks back from the end, each segment's start being the end of the one before. Start 0 is no
    // change, and the places come out descending.
    for (size_t t = n; t > 0; t = last[t])
        if (last[t] > 0) result.starts.push_back(last[t]);
    std::reverse(result.starts.begin(), result.starts.end());
    result.cost = best[n];
    return result;
}

LineFit fit_line(const std::vector<double>& y, const std::vector<double>& w, double sigma)
{
    LineFit line;
    double sw = 0, sx = 0, sy = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        sw += w[i];
        sx += w[i] * static_cast<double>(i);
        sy += w[i] * y[i];
    }
    if (sw <= 0) return line;
    line.mean_position = sx / sw;
    const double mean_y = sy / sw;
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        // Positions are taken from their weighted mean, which lets the slope and the level be
        // solved separately. Values 1, 2, 4 at unit weight give sxx 2, sxy 3 and slope 1.5.
        const double dx = static_cast<double>(i) - line.mean_position;
        sxx += w[i] * dx * dx;
        sxy += w[i] * dx * (y[i] - mean_y);
    }
    line.intercept = mean_y;
    line.slope = sxx > 0 ? sxy / sxx : 0;
    line.slope_error = sxx > 0 ? sigma / std::sqrt(sxx) : 0;
    double rss = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double r = y[i] - mean_y - line.slope * (static_cast<double>(i) - line.mean_position);
        rss += w[i] * r * r;
    }
    line.cost = rss / (sigma * sigma);
    return line;
}

LevelFit fit_level(const std::vector<double>& y, const std::vector<double>& w, size_t from,
                   size_t to, double sigma)
{
    LevelFit level;
    double sy = 0;
    for (size_t i = from; i < to; ++i) {
        level.weight += w[i];
        sy += w[i] * y[i];
    }
    if (level.weight <= 0) return level;
    level.mean = sy / level.weight;
    level.error = sigma / std::sqrt(level.weight);
    return level;
}

PlaceInterval change_place_interval(const std::vector<double>& y, const std::vector<double>& w,
                                    size_t from, size_t at, size_t to, double sigma,
                                    size_t shortest)
{
    PlaceInterval interval{at, at};
    if (to < from + 2 * shortest) return interval;
    // Only the values around the change matter: their own sums.
    const std::vector<double> part(y.begin() + static_cast<std::ptrdiff_t>(from),
                                   y.begin() + static_cast<std::ptrdiff_t>(to));
    const std::vector<double> part_w(w.begin() + static_cast<std::ptrdiff_t>(from),
                                     w.begin() + static_cast<std::ptrdiff_t>(to));
    const SegmentCosts costs(part, part_w, sigma);
    const size_t n = to - from;
    std::vector<double> cost(n + 1, std::numeric_limits<double>::infinity());
    double least = std::numeric_limits<double>::infinity();
    // With from 10, to 30 and shortest 5, p runs from 5 to 15, the places 15 to 25. Each place has
    // one change, so no penalty is needed to compare them.
    for (size_t p = shortest; p + shortest <= n; ++p) {
        cost[p] = costs.cost(0, p) + costs.cost(p, n);
        least = std::min(least, cost[p]);
    }
    bool any = false;
    for (size_t p = shortest; p + shortest <= n; ++p) {
        if (cost[p] > least + place_interval_chi2) continue;
        // Places between the first and last may themselves cost more than the limit; the interval
        // spans them.
        if (!any) interval.first = from + p;
        interval.last = from + p;
        any = true;
    }
    // The place given need not be among those found, so the interval is widened to hold it.
    interval.first = std::min(interval.first, at);
    interval.last = std::max(interval.last, at);
    return interval;
}

size_t hold_wild_values(std::vector<double>& y, double sigma)
{
    // Medians are taken from the untouched copy, so that a value already held does not sway its
    // neighbours' medians.
    const std::vector<double> original = y;
    const double limit = wild_run_limit * sigma;
    size_t held = 0;
    std::vector<double> around;
    for (size_t i = 0; i < y.size(); ++i) {
        const size_t from = i >= wild_run_reach ? i - wild_run_reach : 0;
        const size_t to = std::min(y.size(), i + wild_run_reach + 1);
        around.assign(original.begin() + static_cast<std::ptrdiff_t>(from),
                      original.begin() + static_cast<std::ptrdiff_t>(to));
        const double centre = median(around);
        if (std::fabs(original[i] - centre) <= limit) continue;
        y[i] = original[i] > centre ? centre + limit : centre - limit;
        ++held;
    }
    return held;
}

ChangeModel fit_change_model(const std::vector<double>& y, const std::vector<double>& w,
                             double sigma_floor)
{
    ChangeModel model;
    model.sigma = successive_difference_scale(y, w, sigma_floor);
    // Also true for NaN. The costs divide by sigma squared, so it must be above 0.
    if (!(model.sigma > 0)) model.sigma = 1e-9;
    model.values = y;
    model.held = hold_wild_values(model.values, model.sigma);
    // At least 2 keeps the logarithm above 0 for a series of one or no values. For 100 values it
    // is 4.6: a step is charged 13.8, a slope 9.2.
    const double log_n = std::log(std::max<double>(2, static_cast<double>(y.size())));
    model.penalty = change_penalty_factor * log_n;
    model.trend_penalty = trend_penalty_factor * log_n;
    model.partition =
        optimal_partition(model.values, w, model.sigma, model.penalty, shortest_level_runs);
    model.line = fit_line(model.values, w, model.sigma);
    // The line is chosen when it explains the series, its slope charged,
    // for less than the best partition.
    model.trend = y.size() >= 2 * shortest_level_runs &&
                  model.line.cost + model.trend_penalty < model.partition.cost;
    return model;
}

}  // namespace whetstone
