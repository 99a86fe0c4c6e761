/*
 * Finds the one option name nearest to a mistyped word, or none when the choice is unclear.
 * closest_option strips the value and the dashes, then keeps the smallest edit_distance below a
 * limit set by the word's length.
 */
#include "option_suggestion.h"

#include <algorithm>

namespace whetstone {

namespace {

// The optimal string alignment distance: edits of one character, with two
// neighbours swapped as one edit (--thraeds).
size_t edit_distance(const std::string& a, const std::string& b)
{
    // d[i][j] is the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Swapped neighbours cost one edit, not two changes: "thraeds" is 1 from "threads".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::string without_dashes(const std::string& name)
{
    // A name of dashes alone gives npos, which min() cuts to the size so that substr returns an
    // empty string instead of throwing.
    return name.substr(std::min(name.find_first_not_of('-'), name.size()));
}

}  // namespace

std::string closest_option(const std::string& typed, const std::vector<std::string>& names)
{
    const std::string word = without_dashes(typed.substr(0, typed.find('=')));
    if (word.empty()) return std::string();
    std::string best;
    size_t best_distance = word.size() <= 4 ? 2 : 3;  // one beyond the most allowed
    bool tie = false;
    for (const std::string& name : names) {
        const std::string letters = without_dashes(name);
        const size_t distance = edit_distance(word, letters);
        if (distance < best_distance) {
            best = name;
            best_distance = distance;
            // A strictly closer name settles any earlier tie.
            tie = false;
        } else if (distance == best_distance && !best.empty()) {
            // Reaching the starting limit with no best yet is a miss, not a tie.
            tie = true;
        }
    }
    return tie ? std::string() : best;
}

}  // namespace whetstone
