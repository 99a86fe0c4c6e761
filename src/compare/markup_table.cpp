#include "markup_table.h"

#include <cctype>
#include <cstdlib>

namespace whetstone {

namespace {

bool is_number(const std::string& text)
{
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// A cell that a spreadsheet would run as a formula (=, +, -, @, a tab or a CR
// first: =HYPERLINK(...), +1+cmd) gets a ' before it, and quotes, so that it
// is read as the text it is; a number such as -1.5 stays a number.
std::string csv_field(const std::string& text)
{
    const bool formula = !text.empty() &&
                         std::string("=+-@\t\r").find(text[0]) != std::string::npos &&
                         !is_number(text);
    if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = formula ? "\"'" : "\"";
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
    out << "\r\n";  // as RFC 4180 has it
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
    // HTML in a cell would be rendered by the forges (<img src=...>): a '<'
    // that could open a tag or a comment, and a '&' that could start an
    // entity, are written as entities; "<0.001" stays as it reads.
    std::string cell;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto next = static_cast<unsigned char>(i + 1 < text.size() ? text[i + 1] : ' ');
        if (c == '|')
            cell += "\\|";
        else if (c == '<' && (std::isalpha(next) || next == '/' || next == '!' || next == '?'))
            cell += "&lt;";
        else if (c == '&' && (std::isalnum(next) || next == '#'))
            cell += "&amp;";
        else
            cell += c;
    }
    return cell;
}

void write_markdown(std::ostream& out, const MarkupTable& table)
{
    markdown_line(out, heading_cells(table));
    out << "|";
    // A plain column followed by a right-aligned one gives |---|--:| here.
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
