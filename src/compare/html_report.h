// The comparison as one self-contained HTML page: the verdicts in sentences,
// the groups' table, the charts, the runs in time order, the machines and
// builds side by side, and how to read it; with the reports it was made from
// embedded as JSON, so that `whetstone compare page.html` reads them back.
// Inline CSS and SVG, no script, and a Content-Security-Policy that allows
// no request: it opens from disk in any browser. Everything taken from a
// file is escaped text. The same reports and options give the same bytes.
#pragma once

#include "groups.h"
#include "stored_report.h"

#include <ostream>
#include <string>
#include <vector>

namespace whetstone {

struct HtmlPage {
    const std::vector<StoredReport>* reports = nullptr;
    const GroupComparison* comparison = nullptr;  // the groups, even of one run each
    size_t baseline_report = 0;                   // the CSV's baseline
    std::vector<int> figures;                     // the figures shown, in order
    GroupBy group_by = GroupBy::file;
};

void write_html_report(std::ostream& out, const HtmlPage& page);

// Pages larger than this are not read (one of 30 groups of 8 runs is under 1 MB).
const size_t largest_page = 64u << 20;

// Whether `head` (a file's first bytes) starts as an HTML page.
bool starts_as_html(const std::string& head);

// Hands every report embedded in the page `text` to `on_report`; a page
// without the embedded data, or with data that cannot be read, gives a warning.
void read_html_report(const std::string& text, const std::string& file, const ReportSink& on_report,
                      const WarningSink& on_warning);

}  // namespace whetstone
