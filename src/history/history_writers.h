// The writers of a history: each reads the finished record and computes
// nothing.
#pragma once

#include "history.h"

#include <ostream>

namespace whetstone {

// A table per series: its levels, the step to each from the one before with
// its interval, the first run of each level with its date, label and context.
void write_history_text(std::ostream& out, const HistoryResult& result);
void write_history_markdown(std::ostream& out, const HistoryResult& result);
// One table of every series' levels, a row per level.
void write_history_csv(std::ostream& out, const HistoryResult& result);
// The whole record as a JSON document ("schema": "whetstone-history").
void write_history_json(std::ostream& out, const HistoryResult& result);

// One self-contained HTML page: per series its table of levels and a chart
// of its runs with the levels' medians as steps; the JSON document embedded.
void write_history_html(std::ostream& out, const HistoryResult& result);

}  // namespace whetstone
