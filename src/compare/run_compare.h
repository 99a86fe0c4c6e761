// `whetstone compare FILE...`: stored reports side by side, as a table, as
// CSV, as Markdown, or drawn as an SVG chart; groups of repeated runs with
// their statistics; and a gate on a slowdown. Its options are read in
// cli/compare_options.
#pragma once

#include "groups.h"
#include "stored_report.h"
#include "driver/exit_status.h"

#include <optional>
#include <string>
#include <vector>

namespace whetstone {

struct CompareOptions {
    std::vector<std::string> files;
    // The group (each report its own group when no group holds more than one
    // run) the ratios are taken to, counted from 1; 0 when not given: the first.
    int baseline = 0;
    bool csv = false;
    bool markdown = false;
    GroupBy group_by = GroupBy::file;
    double threshold_pct = default_threshold_pct;
    std::optional<double> fail_if_slower_pct;  // none: no gate
    int gate_figure = mwips_figure;
    std::string plot_file;     // empty: no chart
    std::string html_file;     // empty: no page
    std::vector<int> figures;  // the table's figures; empty: the default ones
    // --paired: two groups whose runs were interleaved by hand, paired by
    // time and judged pair by pair (paired.h).
    bool paired = false;
};

// Reads the files, never changing one, and writes the comparison. Returns the
// exit status: 0; 1 when a file could not be read or held no report that
// could be used (the others are still compared, unless --baseline or
// --fail-if-slower was given: the groups would not be counted as the files
// were given, so nothing is compared), when no report was found or the chart
// could not be written; 2 when --baseline names no report or group; with
// --fail-if-slower, 3 when a run of a compared group failed its self-check,
// 4 when it found a slowdown, 5 when it could not judge a group (a failure to
// read or write comes first, then 3, then 4, then 5). The same run read
// twice (the same date, figures and machine) counts once, and is said.
int run_compare(const CompareOptions& options);

}  // namespace whetstone
