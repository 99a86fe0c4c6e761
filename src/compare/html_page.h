// The frame of the program's HTML pages (compare --html, ab --html): the
// head with its Content-Security-Policy, which allows no request, and its
// inline style sheet; sections, tables of escaped cells, and the data
// embedded at the end; and the words of a verdict. Everything from a file is
// written through markup_text.
#pragma once

#include "markup_table.h"
#include "significance.h"

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

// From the document type to the page's <h1>, which is `title`.
void html_page_start(std::ostream& out, const std::string& title);
// The end of <main>, then `json_text` as <script type="application/json"
// id="DATA_ID"> (script_safe_json), then the end of the page.
void html_page_end(std::ostream& out, const std::string& data_id, const std::string& json_text);
// The start tag of that script element, as a reader looks for it.
std::string html_data_start(const std::string& data_id);

// <section> labelled by its <h2>, whose id is `id`; closed with "</section>".
void html_section_start(std::ostream& out, const std::string& id, const std::string& heading);

// A table in a region of its own that scrolls sideways, captioned; each cell
// escaped, numbers aligned right.
void html_table_start(std::ostream& out, const std::string& caption,
                      const std::vector<std::string>& headings);
void html_row(std::ostream& out, const std::vector<std::string>& cells, const char* attribute = "");
void html_table_end(std::ostream& out);
void html_table(std::ostream& out, const std::string& caption, const MarkupTable& table,
                const char* row_attribute = "");

// "3.1 %", the sign kept on its number's line (a no-break space).
std::string html_percent(double value);
// "0.002", "< 0.001", "-" (to be escaped: it may hold '<').
std::string html_p_text(double p);
// Why the verdict is what it is, in words ("the interval holds 1 and p is
// not below 0.05").
std::string verdict_reasons(const SampleComparison& c, double threshold_pct);
// "NAME is 3.1 % slower than BASELINE in MWIPS [2.4 %, 3.8 %], p 0.002:
// slower, because ...": the names are markup, already escaped.
void write_verdict_sentence(std::ostream& out, const std::string& name, const std::string& baseline,
                            int figure, const SampleComparison& c, double threshold_pct);
// The class attribute that marks a verdict of faster or slower.
std::string verdict_class(Verdict verdict);

}  // namespace whetstone
