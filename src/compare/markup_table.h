// A table as rows of cells, built once by the comparison and rendered per
// format: GitHub-flavoured Markdown, or CSV. The console tables lay the same
// cells out in columns of their own widths (comparison_table, group_table).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

struct MarkupColumn {
    std::string heading;
    bool right = false;  // numbers: aligned right in Markdown
};

struct MarkupTable {
    std::vector<MarkupColumn> columns;
    std::vector<std::vector<std::string>> rows;  // a cell per column

    void add_column(const std::string& heading, bool right = false)
    {
        columns.push_back(MarkupColumn{heading, right});
    }
};

// The heading row, the rule with each column's alignment, then a line per
// row; every '|' of a cell escaped.
void write_markdown(std::ostream& out, const MarkupTable& table);

// The headings, then a line per row, each ending in CR LF; a cell with a
// comma, a quote or a line break quoted, and one a spreadsheet would take
// for a formula given a ' before it.
void write_csv(std::ostream& out, const MarkupTable& table);

// `text` as a Markdown table's cell: every '|' escaped, and '<', '>' and '&'
// written as HTML's entities.
std::string markdown_cell(const std::string& text);

}  // namespace whetstone
