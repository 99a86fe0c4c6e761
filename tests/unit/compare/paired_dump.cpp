// The paired test on the cases read from standard input, written as JSON to
// standard output, for paired_reference.py to check against scipy. Input:
// {"cases": [{"name", "baseline": [...], "other": [...]}]}, the rounds'
// MWIPS of each side; output: the signed-rank test of the log ratios and the
// ratio with its interval, as compare_pairs gives them.
#include "compare/paired.h"

#include <nlohmann/json.hpp>

#include <iostream>

using namespace whetstone;

using nlohmann::json;

int main()
{
    json input;
    try {
        input = json::parse(std::cin);
    } catch (const json::exception& e) {
        std::cerr << "paired_dump: " << e.what() << "\n";
        return 2;
    }
    json output = {{"cases", json::array()}};
    for (const json& c : input.at("cases")) {
        const std::vector<double> a = c.at("baseline").get<std::vector<double>>();
        const std::vector<double> b = c.at("other").get<std::vector<double>>();
        std::vector<FigureSet> x, y;
        for (size_t k = 0; k < a.size(); ++k) {
            FigureSet fa{}, fb{};
            fa.fill(1);
            fb.fill(1);
            fa[mwips_figure] = a[k];
            fb[mwips_figure] = b[k];
            x.push_back(fa);
            y.push_back(fb);
        }
        const PairedComparison p = compare_pairs(x, y, 1);
        const PairedFigure& f = p.figures[mwips_figure];
        output["cases"].push_back({{"name", c.at("name")},
                                   {"p", f.test.p},
                                   {"exact", f.test.exact},
                                   {"statistic", f.test.statistic},
                                   {"zeros", f.test.zeros},
                                   {"estimate", f.test.estimate},
                                   {"low", f.test.low},
                                   {"high", f.test.high},
                                   {"has_interval", f.test.has_interval},
                                   {"coverage", f.test.coverage},
                                   {"ratio", f.comparison.ratio.ratio},
                                   {"ratio_low", f.comparison.ratio.low},
                                   {"ratio_high", f.comparison.ratio.high},
                                   {"verdict", verdict_text(f.comparison.verdict)}});
    }
    std::cout << output.dump() << "\n";
    return 0;
}
