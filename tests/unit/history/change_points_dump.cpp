// The change-point fit of series given on standard input, one a line: the
// values (positive figures), each followed by "e" when the run is an
// estimate. Prints, per series, the fit as one line of JSON for
// change_points_check.py, which checks it against its own exhaustive
// partition and simulates its error rates.
#include "stats/change_points.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace whetstone;

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::vector<double> y, w;
        std::string token;
        bool any_estimate = false, any_valid = false;
        std::vector<bool> estimate;
        while (in >> token) {
            const bool e = token.back() == 'e';
            if (e) token.pop_back();
            y.push_back(std::log(std::stod(token)));
            estimate.push_back(e);
            any_estimate = any_estimate || e;
            any_valid = any_valid || !e;
        }
        for (bool e : estimate) w.push_back(e && any_valid ? 0.5 : 1.0);
        const ChangeModel model = fit_change_model(y, w, 1e-6);
        std::printf("{\"sigma\": %.17g, \"penalty\": %.17g, \"cost\": %.17g, \"line_cost\": %.17g, "
                    "\"trend\": %s, \"held\": %zu, \"starts\": [",
                    model.sigma, model.penalty, model.partition.cost, model.line.cost,
                    model.trend ? "true" : "false", model.held);
        const std::vector<size_t>& s = model.partition.starts;
        for (size_t k = 0; k < s.size(); ++k) std::printf("%s%zu", k ? ", " : "", s[k]);
        std::printf("], \"places\": [");
        for (size_t k = 0; k < s.size(); ++k) {
            const size_t from = k ? s[k - 1] : 0;
            const size_t to = k + 1 < s.size() ? s[k + 1] : y.size();
            const PlaceInterval p = change_place_interval(model.values, w, from, s[k], to,
                                                          model.sigma, shortest_level_runs);
            std::printf("%s[%zu, %zu]", k ? ", " : "", p.first, p.last);
        }
        std::printf("]}\n");
        (void)any_estimate;
    }
    return 0;
}
