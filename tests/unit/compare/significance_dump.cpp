// The comparison's statistics on the cases read from standard input, written
// as JSON to standard output, for significance_reference.py to check against
// scipy. Input: {"cases": [{"name", "baseline": [...], "other": [...]}],
// "quantiles": [p, ...]}.
#include "compare/significance.h"

#include <nlohmann/json.hpp>

#include <iostream>

using namespace whetstone;

using nlohmann::json;

namespace {

json median_json(const MedianInterval& m)
{
    return {{"median", m.median},
            {"low", m.low},
            {"high", m.high},
            {"coverage", m.coverage},
            {"reached", m.reached}};
}

}  // namespace

int main()
{
    json input;
    try {
        // Text that is not JSON ends the program with status 2. The message goes to standard
        // error, so standard output never holds anything but the result.
        input = json::parse(std::cin);
    } catch (const json::exception& e) {
        std::cerr << "significance_dump: " << e.what() << "\n";
        return 2;
    }
    // Both lists exist from the start, so input without cases gives an empty list and not a
    // missing key.
    json output = {{"cases", json::array()}, {"quantiles", json::array()}};
    for (const json& c : input.at("cases")) {
        const std::vector<double> baseline = c.at("baseline").get<std::vector<double>>();
        const std::vector<double> other = c.at("other").get<std::vector<double>>();
        const SampleComparison s = compare_samples(baseline, other);
        // Resamples are written just when the ratio has an interval; otherwise the list is empty,
        // which the checking script can tell by has_interval.
        const bool resampled = s.ratio.has_interval;
        output["cases"].push_back(
            {{"name", c.at("name")},
             {"baseline_median", median_json(s.baseline)},
             {"other_median", median_json(s.other)},
             {"ratio",
              {{"ratio", s.ratio.ratio},
               {"low", s.ratio.low},
               {"high", s.ratio.high},
               {"has_interval", s.ratio.has_interval},
               {"bca", s.ratio.bca},
               {"resamples",
                resampled ? bootstrap_median_ratios(baseline, other) : std::vector<double>{}}}},
             {"mann_whitney", {{"u", s.test.u}, {"p", s.test.p}, {"exact", s.test.exact}}},
             {"verdict", verdict_text(s.verdict)}});
    }
    // "quantiles" may be left out, while `at` above makes "cases" required. Each entry is a pair,
    // the p and its quantile.
    for (const json& p : input.value("quantiles", json::array()))
        output["quantiles"].push_back({p, normal_quantile(p.get<double>())});
    // The library writes doubles with enough digits to read the same value back, and writes NaN
    // and infinity as null.
    std::cout << output.dump() << "\n";
    return 0;
}
