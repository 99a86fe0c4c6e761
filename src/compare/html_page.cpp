/*
 * Writes the frame of an HTML page straight to a stream, piece by piece, keeping no state between
 * calls. Nothing checks the nesting: html_page_start has to come first and html_page_end last, and
 * the caller closes what it opens. Headings, captions and cells are escaped here, while ids, row
 * attributes and the two names of a verdict sentence go out as given. write_verdict_sentence takes
 * its percentages from the ratio, its colour from verdict_class and its explanation from
 * verdict_reasons.
 */
#include "html_page.h"
#include "comparison_table.h"
#include "markup_text.h"

#include <cmath>
#include <cstdio>

namespace whetstone {

namespace {

// No request of any kind: no fonts, images, scripts, frames, forms or
// connections; the inline style sheet alone.
const char content_policy[] =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// The class names are shared with the writers: "wide" comes from html_table_start, "n" from
// html_row, the verdict classes from verdict_class, and "differs" and "cpus" from the report's
// machine and CPU sections. Rename one here and its writer has to follow, or the style is silently
// lost.
const char style_sheet[] =
    R"(body{font-family:sans-serif;line-height:1.45;margin:0;color:#111;background:#fff}
main{max-width:1100px;margin:0 auto;padding:12px 16px}
h1{font-size:1.5em}h2{font-size:1.25em;margin-top:1.6em;border-bottom:1px solid #999}h3{font-size:1.05em}
.wide{overflow-x:auto;max-width:100%}
table{border-collapse:collapse;margin:.4em 0 1em;font-size:.9em}
caption{text-align:left;font-weight:bold;padding:2px 0}
th,td{border:1px solid #bbb;padding:2px 6px;vertical-align:top;max-width:28em}
.wide>table{width:max-content}
th{background:#eee;text-align:left}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.differs{background:#fff3c4;font-weight:bold}
.verdict-slower{color:#a00000;font-weight:bold}.verdict-faster{color:#005a9e;font-weight:bold}
svg{display:block;max-width:100%;height:auto;margin:.4em 0 1em}
code{overflow-wrap:anywhere}
ul.cpus{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:4px}
ul.cpus li{border:1px solid #999;padding:2px 6px;font-variant-numeric:tabular-nums}
li{overflow-wrap:anywhere}
@media print{.wide{overflow:visible}h2{break-after:avoid}svg{break-inside:avoid}}
)";

}  // namespace

void html_page_start(std::ostream& out, const std::string& title)
{
    out << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
           "<meta charset=\"utf-8\"/>\n<meta http-equiv=\"Content-Security-Policy\" content=\""
        << content_policy
        << "\"/>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
           "<title>"
        << markup_text(title, 300) << "</title>\n<style>\n"
        << style_sheet << "</style>\n</head>\n<body>\n<main>\n<h1>" << markup_text(title, 300)
        << "</h1>\n";
}

void html_page_end(std::ostream& out, const std::string& data_id, const std::string& json_text)
{
    out << "</main>\n"
        << html_data_start(data_id) << script_safe_json(json_text)
        << "</script>\n</body>\n</html>\n";
}

// Written by html_page_end and searched for, byte by byte, by the code that reads a page back. Any
// change to the spacing or the attributes stops pages already saved from being found.
std::string html_data_start(const std::string& data_id)
{
    return "<script type=\"application/json\" id=\"" + data_id + "\">";
}

void html_section_start(std::ostream& out, const std::string& id, const std::string& heading)
{
    out << "<section aria-labelledby=\"" << id << "\"><h2 id=\"" << id << "\">"
        << markup_text(heading) << "</h2>\n";
}

std::string html_percent(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f\u00a0%%", value);
    return text;
}

std::string html_p_text(double p)
{
    if (std::isnan(p)) return "-";
    if (p < 0.001) return "< 0.001";  // escaped by the caller
    return decimals_beside(p, {p_value_limit}, 3);
}

std::string verdict_reasons(const SampleComparison& c, double threshold_pct)
{
    const std::string not_judged = why_not_judged(c);
    if (!not_judged.empty()) return not_judged;
    if (c.verdict == Verdict::faster || c.verdict == Verdict::slower)
        return "the interval excludes 1, p is below 0.05 and the change is more than the " +
               html_percent(threshold_pct) + " threshold";
    std::vector<std::string> reasons;
    if (c.gated) reasons.push_back("the primary figure shows no clear difference");
    if (c.ratio.low <= 1 && c.ratio.high >= 1) reasons.push_back("the interval holds 1");
    // Negated rather than written as >=, so that a p that is NaN also counts as not below the
    // limit.
    if (!(judged_p(c) < p_value_limit)) reasons.push_back("p is not below 0.05");
    if (std::fabs(c.ratio.ratio - 1) * 100 < threshold_pct)
        reasons.push_back("the change is below the " + html_percent(threshold_pct) + " threshold");
    if (c.resolution > 0 && std::fabs(c.other.median - c.baseline.median) < c.resolution)
        reasons.push_back("the medians differ by less than the printed step");
    std::string text;
    // Joins the reasons as a sentence would: "a", "a and b", "a, b and c". With three, i = 1 gets
    // the comma and i = 2, the last, gets " and ".
    for (size_t i = 0; i < reasons.size(); ++i)
        text += (i == 0 ? "" : i + 1 == reasons.size() ? " and " : ", ") + reasons[i];
    return text;
}

std::string verdict_class(Verdict verdict)
{
    if (verdict == Verdict::faster) return " class=\"verdict-faster\"";
    if (verdict == Verdict::slower) return " class=\"verdict-slower\"";
    return "";
}

void html_table_start(std::ostream& out, const std::string& caption,
                      const std::vector<std::string>& headings)
{
    // Leaves the table body open, so rows may come from html_row or be written by hand until
    // html_table_end closes the body, the table and the region. The tabindex lets the keyboard
    // reach the region to scroll it.
    out << "<div class=\"wide\" role=\"region\" tabindex=\"0\" aria-label=\"Table: "
        << markup_text(caption) << "\"><table>\n<caption>" << markup_text(caption)
        << "</caption>\n<thead><tr>";
    for (const std::string& heading : headings)
        out << "<th scope=\"col\">" << markup_text(heading) << "</th>";
    out << "</tr></thead>\n<tbody>\n";
}

void html_table_end(std::ostream& out)
{
    out << "</tbody></table></div>\n";
}

namespace {

// A number, an interval of numbers or "-": aligned right, never broken.
bool numeric_cell(const std::string& cell)
{
    // Accepts "1.2e+06", "0.98 - 1.02" and "-". The tests of the first character keep out cells
    // that start with a blank or with the letter e, which the set allows only for intervals and
    // exponents.
    return !cell.empty() && cell.find_first_not_of("0123456789.-+<*^ e") == std::string::npos &&
           cell[0] != ' ' && cell[0] != 'e';
}

}  // namespace

// `attribute` is put directly after "<tr", so a non-empty one must begin with a space, as "
// class=\"csv\"" does.
void html_row(std::ostream& out, const std::vector<std::string>& cells, const char* attribute)
{
    out << "<tr" << attribute << ">";
    for (const std::string& cell : cells)
        out << (numeric_cell(cell) ? "<td class=\"n\">" : "<td>") << markup_text(cell, 2000)
            << "</td>";
    out << "</tr>\n";
}

void write_verdict_sentence(std::ostream& out, const std::string& name, const std::string& baseline,
                            int figure, const SampleComparison& c, double threshold_pct)
{
    out << name;
    if (std::isfinite(c.ratio.ratio)) {
        const bool slower = c.ratio.ratio < 1;
        out << " is " << html_percent(std::fabs(c.ratio.ratio - 1) * 100) << " "
            << (slower ? "slower" : "faster") << " than " << baseline << " in "
            << markup_text(figure_name(figure));
        if (c.ratio.has_interval) {
            // Both ends are turned into a change in the direction of the sentence, smaller end
            // first. For a slower group the ends swap: a ratio interval of 0.962 to 0.976 gives
            // [2.4 %, 3.8 %]. An interval that holds 1 starts below zero: 0.97 to 1.01 gives [-1.0
            // %, 3.0 %].
            const double a = slower ? (1 - c.ratio.high) * 100 : (c.ratio.low - 1) * 100;
            const double b = slower ? (1 - c.ratio.low) * 100 : (c.ratio.high - 1) * 100;
            out << " [" << html_percent(a) << ", " << html_percent(b) << "]";
        }
        out << ", p " << markup_text(html_p_text(c.test.p));
    } else {
        out << " against " << baseline << " in " << markup_text(figure_name(figure));
    }
    out << ": <strong" << verdict_class(c.verdict) << ">" << verdict_text(c.verdict)
        << "</strong>, because " << markup_text(verdict_reasons(c, threshold_pct)) << ".";
}

void html_table(std::ostream& out, const std::string& caption, const MarkupTable& table,
                const char* row_attribute)
{
    std::vector<std::string> headings;
    for (const MarkupColumn& column : table.columns) headings.push_back(column.heading);
    html_table_start(out, caption, headings);
    for (const std::vector<std::string>& row : table.rows) html_row(out, row, row_attribute);
    html_table_end(out);
}

}  // namespace whetstone
