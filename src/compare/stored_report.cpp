/*
 * Turns what was read from a stored report into short texts for display: the machine, the date,
 * the self-check's outcome, the notes and the build. The processor line is kept both raw and
 * parsed, and the labels use the parsed form where there is one and fall back on the raw text.
 * Machine labels, general labels and dates of unknown form pass through one filter that replaces
 * control characters and invalid UTF-8 and bounds the length in bytes. Shortening to a width is
 * separate and counts display columns instead.
 */
#include "stored_report.h"
#include "output/text.h"
#include "output/utf8_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace whetstone {

// The two words of each figure's heading; an empty second word means a heading of one word. The
// order is shared with summary_figure_keys, so an entry moved or added here must be moved or added
// there too.
const char* const summary_heading_words[summary_figure_count][2] = {
    {"MFLOPS", "Gmean"}, {"Vax", "MIPS"}, {"MWIPS", ""},    {"MFLOPS", "1"},
    {"MFLOPS", "2"},     {"MFLOPS", "3"}, {"Cos", "MOPS"},  {"Exp", "MOPS"},
    {"Fixpt", "MOPS"},   {"If", "MOPS"},  {"Equal", "MOPS"}};

// Indexed like the headings above: entry 2 is "MWIPS" there and "mwips" here.
const char* const summary_figure_keys[summary_figure_count] = {
    "mflops_gmean", "vax_mips", "mwips",      "mflops_1", "mflops_2",  "mflops_3",
    "cos_mops",     "exp_mops", "fixpt_mops", "if_mops",  "equal_mops"};

namespace {

// " CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21, 2096 MHz"
// gives "AMD 00B00F21 2096 MHz"; " CPU Type 80486" gives "80486".
std::string short_vendor(const std::string& vendor)
{
    if (vendor == "GenuineIntel") return "Intel";
    if (vendor == "AuthenticAMD") return "AMD";
    return vendor;
}

// A line of no form known here that still has the markers of the
// identified form: "VENDOR MODEL, REST" as they stand.
std::string loose_processor_label(const std::string& cpu_line)
{
    const std::string features = ", Features Code ";
    const std::string model = ", Model Code ";
    const size_t features_at = cpu_line.find(features);
    const size_t model_at = cpu_line.find(model);
    // The prefix and the order of the markers are checked before any cutting. The features marker
    // starts with a comma and so cannot begin inside the five characters of " CPU ", which keeps
    // the length features_at - 5 from wrapping below zero.
    if (cpu_line.compare(0, 5, " CPU ") != 0 || features_at == std::string::npos ||
        model_at == std::string::npos || model_at < features_at)
        return trimmed(cpu_line);
    std::string rest = cpu_line.substr(model_at + model.size());
    // Only the first comma is dropped: "00B00F21, 2096 MHz" becomes "00B00F21 2096 MHz", and later
    // ones stay.
    const size_t comma = rest.find(", ");
    if (comma != std::string::npos)
        rest = rest.substr(0, comma) + " " + trimmed(rest.substr(comma + 2));
    return short_vendor(trimmed(cpu_line.substr(5, features_at - 5))) + " " + trimmed(rest);
}

std::string processor_label(const StoredReport& report)
{
    const CpuLine* cpu = report.cpu ? &*report.cpu : nullptr;
    // A line that was not parsed and one parsed as of another form take the same loose path.
    if (!cpu || cpu->form == CpuLineForm::other) return loose_processor_label(report.cpu_line);
    if (cpu->form == CpuLineForm::type) return trimmed(cpu->type);
    const std::string vendor = short_vendor(trimmed(cpu->vendor));
    char model[16], clock[64];
    // The precision of 8 pads with zeros, so 0xB00F21 gives "00B00F21", as the report's line
    // writes it.
    std::snprintf(model, sizeof model, "%8.8X", static_cast<unsigned>(cpu->model_code));
    format_cpu_clock(*cpu, clock, sizeof clock);
    return vendor + " " + model + " " + clock;
}

// " Linux Version 6.18, build 44, Debian ..." gives "Linux 6.18";
// " Windows NT Version 10.0, build 19045, " gives "Windows NT 10.0".
std::string os_label(const std::string& os_line)
{
    const std::optional<OsLine> os = parse_os_line(os_line.c_str());
    // An unknown form is shown whole rather than dropped.
    if (!os) return trimmed(os_line);
    return std::string(os->name) + " " + os->version;
}

}  // namespace

std::string printable(const std::string& text, size_t limit)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        // Moves `at` past the character read, so `from` to `at` are its bytes.
        const unsigned code_point = next_code_point(text, at);
        // 0xFFFD stands for a malformed sequence, but it is also a character that the text may
        // really hold; its own three bytes tell the two apart.
        const bool valid = code_point != 0xFFFD || text.compare(from, 3, "\xEF\xBF\xBD") == 0;
        const bool shown = valid && !is_control_code_point(code_point);
        const std::string piece = shown ? text.substr(from, at - from) : std::string("?");
        // The limit is in bytes, and a character is added whole or not at all: with a limit of 4,
        // "abc" followed by a two-byte character gives "abc".
        if (out.size() + piece.size() > limit) break;
        out += piece;
    }
    return out;
}

std::string label_text(const std::string& text)
{
    // Trimmed before the limit is applied, so leading blanks do not use up the 200 bytes.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return printable(text.substr(first, text.find_last_not_of(" \t") - first + 1), 200);
}

void set_cpu_line(StoredReport& report, const std::string& line)
{
    // Set the line through here, so that the raw text and its parsed form always belong together.
    report.cpu_line = line;
    report.cpu = parse_cpu_line(line.c_str());
}

std::string machine_label(const StoredReport& report)
{
    std::string label;
    if (report.cpu || !report.cpu_line.empty()) label = processor_label(report);
    // The comma is added only after a processor label, so a report with just a system line does
    // not start with one.
    if (!report.os_line.empty()) label += (label.empty() ? "" : ", ") + os_label(report.os_line);
    if (label.empty()) return "(no system lines)";
    return printable(label, 200);
}

std::string shortened_in_middle(const std::string& text, size_t width)
{
    const std::string ellipsis = "...";
    if (display_width(text) <= width) return text;
    // No room for any text beside the dots, so the start of the text is shown without them.
    if (width <= ellipsis.size()) return first_columns(text, width);
    const size_t kept = width - ellipsis.size();
    // The odd column goes to the end of the text: a width of 10 keeps 7 columns, 3 from the start
    // and 4 from the end, with the dots between.
    const size_t tail = (kept + 1) / 2;
    return first_columns(text, kept - tail) + ellipsis + last_columns(text, tail);
}

std::string display_date(const std::string& date_text)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Three letters and the terminating null, matching the %3s below.
    char weekday[4] = {}, month[4] = {};
    int day = 0, hour = 0, minute = 0, second = 0, year = 0, consumed = 0;
    // %n is not counted among the 7 conversions. It gives the length read, and comparing that with
    // the whole text refuses a date with anything after the year. The weekday is read only to get
    // past it.
    if (std::sscanf(date_text.c_str(), "%3s %3s %d %d:%d:%d %d%n", weekday, month, &day, &hour,
                    &minute, &second, &year, &consumed) == 7 &&
        static_cast<size_t>(consumed) == date_text.size()) {
        for (int m = 0; m < 12; ++m) {
            if (std::strcmp(month, months[m]) != 0) continue;
            // A second of 60 is allowed for a leap second. A value out of range leaves the loop,
            // and the text goes on to the attempts below.
            if (day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
                second < 0 || second > 60 || year < 0 || year > 9999)
                break;
            char text[32];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, m + 1, day,
                          hour, minute, second);
            return text;
        }
    }
    // An ISO 8601 date, as a JSON document's context gives it.
    int iso[6] = {};
    // The text need not end after the seconds: a fraction or a time zone that follows is left out
    // of the result.
    if (std::sscanf(date_text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &iso[0], &iso[1], &iso[2],
                    &iso[3], &iso[4], &iso[5]) == 6) {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", iso[0], iso[1], iso[2],
                      iso[3], iso[4], iso[5]);
        if (std::strlen(text) == 19) return text;
    }
    // Neither form matched, so the text itself is shown, cut to 24 bytes.
    return printable(trimmed(date_text), 24);
}

namespace {

// "rank 3" or "ranks 1,4": at most eight named.
std::string numbered(const std::vector<int>& numbers, const char* one, const char* several)
{
    // An empty list would give the plural word alone, so callers check for one first.
    std::string text = numbers.size() == 1 ? one : several;
    for (size_t i = 0; i < numbers.size() && i < 8; ++i)
        text += (i ? "," : "") + std::to_string(numbers[i]);
    // Nine numbers show as the first eight followed by ",...".
    if (numbers.size() > 8) text += ",...";
    return text;
}

// The self-check alone.
std::string check_text(const StoredReport& report)
{
    switch (report.self_check) {
    case SelfCheck::passed:
        return "ok";
    case SelfCheck::unknown:
        return "?";
    case SelfCheck::differed:
        // Only a failed check goes on to name what differed.
        break;
    }
    std::string text;
    if (!report.differing_tests.empty()) {
        text = report.differing_tests.size() == 1 ? "test " : "tests ";
        for (size_t i = 0; i < report.differing_tests.size(); ++i)
            text += (i ? "," : "") + std::to_string(report.differing_tests[i]);
    }
    // Threads and ranks, at most eight of each named.
    const struct {
        // References, so the report's lists are not copied; they are used only while the report is
        // alive.
        const std::vector<int>& numbers;
        const char* one;
        const char* several;
    } units[] = {{report.differing_threads, "thread ", "threads "},
                 {report.differing_ranks, "rank ", "ranks "}};
    for (const auto& unit : units) {
        if (unit.numbers.empty()) continue;
        // Numbers within a kind are parted by commas, so the kinds need another mark: "tests 2,5;
        // thread 1".
        if (!text.empty()) text += "; ";
        text += numbered(unit.numbers, unit.one, unit.several);
    }
    return text;
}

}  // namespace

std::string self_check_text(const StoredReport& report)
{
    std::string check = check_text(report);
    std::vector<int> sure, estimated;
    // Splits the slow ranks by whether they are also marked as estimated. With slow ranks 1 and 3,
    // and 3 estimated, the text gains ", slow rank 1, slow rank 3 (estimate)". A rank marked as
    // estimated but not listed as slow is not shown.
    for (int rank : report.slow_ranks) {
        const auto& marked = report.estimated_slow_ranks;
        (std::find(marked.begin(), marked.end(), rank) != marked.end() ? estimated : sure)
            .push_back(rank);
    }
    if (!sure.empty()) check += ", slow " + numbered(sure, "rank ", "ranks ");
    if (!estimated.empty())
        check += ", slow " + numbered(estimated, "rank ", "ranks ") + " (estimate)";
    return check;
}

std::string notes_text(const StoredReport& report)
{
    std::vector<std::string> parts;
    char part[64];
    if (report.target_seconds) {
        // %g drops needless zeros, so 10.0 reads "target 10 s".
        std::snprintf(part, sizeof part, "target %g s", *report.target_seconds);
        parts.push_back(part);
    }
    if (report.threads) parts.push_back(std::to_string(*report.threads) + " threads");
    if (report.ranks)
        parts.push_back(std::to_string(*report.ranks) + (*report.ranks == 1 ? " rank" : " ranks"));
    // These notes are only counted, so each adds the same word: two give "non-standard,
    // non-standard".
    for (int k = 0; k < report.other_notes; ++k) parts.push_back("non-standard");
    std::string text;
    for (const std::string& piece : parts) text += (text.empty() ? "" : ", ") + piece;
    return text;
}

std::string build_text(const StoredBuild& build)
{
    std::string text;
    // Walks pointers to avoid copying the strings. Empty parts are skipped, so a build with only a
    // compiler and a target reads as those two with a single comma, and one with nothing known
    // gives an empty text.
    for (const std::string* part :
         {&build.compiler, &build.flags, &build.target, &build.extended_precision})
        if (!part->empty()) text += (text.empty() ? "" : ", ") + *part;
    return text;
}

}  // namespace whetstone
