// Holm's step-down adjustment of a family of p-values: the family-wise error
// rate stays at the level chosen whatever the tests' dependence.
#pragma once

#include <vector>

namespace whetstone {

// The adjusted p-values, in the order given: with the m finite p-values sorted
// ascending, p(i) becomes max over j <= i of min(1, (m - j + 1) p(j)). A NaN
// (a figure not tested) stays NaN and does not count in m.
std::vector<double> holm_adjusted(const std::vector<double>& p);

}  // namespace whetstone
