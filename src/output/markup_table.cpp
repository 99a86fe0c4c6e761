/*
 * Writes one table as Markdown or as CSV, the heading line first and then the rows in their given
 * order. Both writers share the extraction of the headings and differ in how a line is joined and
 * a cell is escaped.
 */
#include "markup_table.h"

namespace whetstone {

namespace {

std::string csv_field(const std::string& text)
{
    // Only a cell with a comma, a quote or a line break needs quoting; others, the empty one
    // included, go out unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // A quote inside is doubled: 5" disk, new becomes "5"" disk, new".
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void markdown_line(std::ostream& out, const std::vector<std::string>& cells)
{
    out << "|";
    for (const std::string& cell : cells) out << " " << markdown_cell(cell) << " |";
    out << "\n";
}

void csv_line(std::ostream& out, const std::vector<std::string>& cells)
{
    for (size_t c = 0; c < cells.size(); ++c) out << (c ? "," : "") << csv_field(cells[c]);
    out << "\n";
}

std::vector<std::string> heading_cells(const MarkupTable& table)
{
    std::vector<std::string> cells;
    for (const MarkupColumn& column : table.columns) cells.push_back(column.heading);
    return cells;
}

}  // namespace

std::string markdown_cell(const std::string& text)
{
    std::string cell;
    for (char c : text) cell += c == '|' ? std::string("\\|") : std::string(1, c);
    return cell;
}

void write_markdown(std::ostream& out, const MarkupTable& table)
{
    markdown_line(out, heading_cells(table));
    out << "|";
    // The delimiter row makes the line above it a heading, and its trailing colon aligns a column
    // to the right.
    for (const MarkupColumn& column : table.columns) out << (column.right ? "--:|" : "---|");
    out << "\n";
    for (const std::vector<std::string>& row : table.rows) markdown_line(out, row);
}

void write_csv(std::ostream& out, const MarkupTable& table)
{
    csv_line(out, heading_cells(table));
    for (const std::vector<std::string>& row : table.rows) csv_line(out, row);
}

}  // namespace whetstone
