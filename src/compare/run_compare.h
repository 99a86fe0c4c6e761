// `whetstone compare FILE...`: stored reports side by side, as a table, as
// CSV, or drawn as an SVG chart. Its options are read in cli/compare_options.
#pragma once

#include <string>
#include <vector>

struct CompareOptions {
    std::vector<std::string> files;
    int baseline = 1;  // the report the ratios are taken to, counted from 1
    bool csv = false;
    std::string plot_file;  // empty: no chart
    std::vector<int> figures;  // the table's figures; empty: the default ones
};

// Reads the files, never changing one, and writes the comparison. Returns the
// exit status: 0; 1 when a file could not be read (the others are still
// compared), when no report was found or the chart could not be written; 2
// when --baseline names no report.
int run_compare(const CompareOptions& options);
