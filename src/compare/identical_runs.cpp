/*
 * Compacts a list of reports in place so that each run stays once, at its first position. A hash
 * finds candidates among the runs already kept, and the full comparison then decides, so a hash
 * collision alone drops nothing.
 */
#include "identical_runs.h"
#include "comparison_table.h"

#include <cstring>
#include <functional>
#include <unordered_map>

namespace whetstone {

namespace {

// The figures by their bits, so a NaN matches a NaN.
bool same_figures(const StoredReport& a, const StoredReport& b)
{
    // Bits also tell 0.0 from -0.0, which == would not.
    return std::memcmp(a.figures, b.figures, sizeof a.figures) == 0;
}

// May use only what same_run compares, byte for byte: equal runs must hash alike, or a repeat is
// missed.
size_t run_hash(const StoredReport& report)
{
    std::string key = report.date_text;
    key.append(reinterpret_cast<const char*>(report.figures), sizeof report.figures);
    key += report.cpu_line;
    return std::hash<std::string>()(key);
}

}  // namespace

bool same_run(const StoredReport& a, const StoredReport& b)
{
    return a.date_text == b.date_text && same_figures(a, b) && a.cpu_line == b.cpu_line &&
           a.os_line == b.os_line && a.host == b.host;
}

RepeatedRuns drop_repeated_runs(std::vector<StoredReport>& reports)
{
    RepeatedRuns result;
    // A hash of each kept run to its place: a million reports in tens of MB.
    std::unordered_multimap<size_t, size_t> seen;
    seen.reserve(reports.size());
    size_t kept = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        const size_t hash = run_hash(reports[i]);
        const auto range = seen.equal_range(hash);
        // The list's size stands for "no match".
        size_t original = reports.size();
        for (auto it = range.first; it != range.second && original == reports.size(); ++it)
            if (same_run(reports[it->second], reports[i])) original = it->second;
        if (original < reports.size()) {
            if (result.dropped++ == 0) {
                result.first_repeat = report_source(reports[i]);
                result.first_original = report_source(reports[original]);
            }
            continue;
        }
        // For runs A, B, A, C, the last moves from place 3 to 2; the guard avoids moving a report
        // onto itself.
        if (kept != i) reports[kept] = std::move(reports[i]);
        seen.emplace(hash, kept++);
    }
    reports.resize(kept);
    return result;
}

}  // namespace whetstone
