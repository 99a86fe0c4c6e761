// One report read back from a results file (Whets.txt or a JSON document):
// what the comparison shows of it, and the lines it was read from.
#pragma once

#include "driver/driver.h"
#include "sysinfo/system_lines.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace whetstone {

// The eleven figures of the summary line (summary_figure_count), in the
// report's column order.
// The report's two heading words of each figure: {"MFLOPS", "Gmean"}, ...
extern const char* const summary_heading_words[summary_figure_count][2];
extern const char* const summary_figure_keys[summary_figure_count];  // "mflops_gmean", ...
const int mwips_figure = 2;

enum class SelfCheck { passed, differed, unknown };

// The build a JSON document names; a report names none. How N5 and N8 are
// computed ("x87", "double-double") tells apart builds whose flags agree.
struct StoredBuild {
    std::string compiler, flags, target, extended_precision;
};
// "compiler, flags, target, extended precision", each part that is stated;
// "" for none.
std::string build_text(const StoredBuild& build);

// One rank of a cluster run, as its JSON document gives it: kept compact,
// and only for cluster documents.
struct StoredRank {
    int rank = 0;
    std::string host;                 // at most 64 bytes, printable
    std::optional<int> cpu;           // the CPU it pinned itself to
    double mwips = 0;                 // NaN where the document gives none
    std::optional<double> cpu_share;  // its CPU time over the run's elapsed time
    bool slow = false, estimate = false, differed = false;
};

// The most ranks kept of one run: a job of 10,000 ranks whole, in about a
// megabyte.
const size_t most_stored_ranks = 16384;

struct StoredReport {
    std::string file;
    long line = 0;                   // where the report starts; 0 for a JSON run
    int run_index = 0;               // the run's index in a JSON document; 0 for a text report
    std::string date_text;           // as stored: the ctime text of the run
    std::vector<std::string> notes;  // a report's " Non-standard ..." and " Threads: ..." lines
    std::string label;               // the run's own label; "" when it has none
    std::string host;                // the host name a JSON document gives; "" in a report
    // "AMD EPYC 7B13 64-Core Processor" a JSON document gives; "" in a report
    std::string cpu_brand;

    // The run's settings, from its report's notes or its document's settings.
    std::optional<double> target_seconds;  // another target time than 10 seconds
    std::optional<int> threads;            // a threaded run's threads
    std::optional<int> ranks;              // a cluster run's ranks
    int other_notes = 0;                   // non-standard notes of no kind known here
    StoredBuild build;
    // The user's --context pairs, in the order given.
    std::vector<std::pair<std::string, std::string>> context;
    bool estimate = false;  // the run's verdict was estimate (stored runs without one: false)

    double figures[summary_figure_count] = {};
    // The figures as the report wrote them, seven characters or more with
    // their leading blanks; formatted the same way for a JSON run.
    std::string figure_texts[summary_figure_count];

    SelfCheck self_check = SelfCheck::unknown;
    std::vector<int> differing_tests;       // in the order the report gives them
    std::vector<int> differing_threads;     // " Thread %d on CPU %d: results differed"
    std::vector<int> differing_ranks;       // " Rank %d on HOST: results differed"
    std::vector<int> slow_ranks;            // " Rank %d on HOST: slow, ..." (the self-check stands)
    std::vector<int> estimated_slow_ranks;  // of those, the flags that are estimates
    std::vector<std::string> self_check_lines;
    std::vector<StoredRank> rank_records;  // a cluster run's ranks, in the document's order

    bool has_system_lines = false;
    std::string os_line, cpu_line, memory_line;
    // The processor: from a JSON document's context.cpu, else from the
    // processor line; none without either.
    std::optional<CpuLine> cpu;
};

// Where a skipped piece was: the file, and the line (0 when a JSON document
// names its place otherwise, in the message).
struct ReadWarning {
    std::string file;
    long line = 0;
    std::string message;
};

using ReportSink = std::function<void(StoredReport&&)>;
using WarningSink = std::function<void(const ReadWarning&)>;

// The processor line as read, and the processor it names.
void set_cpu_line(StoredReport& report, const std::string& line);

// The short texts the comparison shows.
// "AMD 00B00F21 2096 MHz, Linux 6.18"; "AMD EPYC 7B13 2096 MHz, Linux 6.18" where
// a JSON document gives the processor's brand.
std::string machine_label(const StoredReport& report);
std::string display_date(const std::string& date_text);  // "2026-12-13 19:19:59"
// "ok", "tests 2,6", "?"; a cluster run's slow ranks after it ("ok, slow rank 3"),
// those whose flag is an estimate marked ("ok, slow rank 1 (estimate)").
std::string self_check_text(const StoredReport& report);
std::string notes_text(const StoredReport& report);  // "target 2 s, 2 threads"
// The text as it may be shown: valid UTF-8 stays as it is, and each control
// character (is_control_code_point: C0, C1, bidirectional controls,
// noncharacters) and each byte of no valid UTF-8 sequence becomes '?'; at
// most `limit` bytes, never cut inside a character.
std::string printable(const std::string& text, size_t limit);
// A run's label as every reader keeps it (the results file's and the JSON
// document's alike): without blanks at either end, then printable, at most
// 200 bytes; so one label always makes one group.
std::string label_text(const std::string& text);
// `text` in at most `width` columns of a terminal: its start and its end (a
// machine label's operating system) kept, with "..." between them.
std::string shortened_in_middle(const std::string& text, size_t width);

}  // namespace whetstone
