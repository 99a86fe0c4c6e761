#include "stored_report.h"
#include "output/text.h"
#include "output/utf8_text.h"
#include "driver/report_notes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace whetstone {

const char* const summary_heading_words[summary_figure_count][2] = {
    {"MFLOPS", "Gmean"}, {"Vax", "MIPS"}, {"MWIPS", ""},    {"MFLOPS", "1"},
    {"MFLOPS", "2"},     {"MFLOPS", "3"}, {"Cos", "MOPS"},  {"Exp", "MOPS"},
    {"Fixpt", "MOPS"},   {"If", "MOPS"},  {"Equal", "MOPS"}};

const char* const summary_figure_keys[summary_figure_count] = {
    "mflops_gmean", "vax_mips", "mwips",      "mflops_1", "mflops_2",  "mflops_3",
    "cos_mops",     "exp_mops", "fixpt_mops", "if_mops",  "equal_mops"};

namespace {

// " CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21, 2096 MHz"
// gives "AMD 00B00F21 2096 MHz"; " CPU Type 80486" gives "80486".
std::string processor_label(const std::string& cpu_line)
{
    const std::string type_prefix = " CPU Type ";
    if (cpu_line.compare(0, type_prefix.size(), type_prefix) == 0)
        return trimmed(cpu_line.substr(type_prefix.size()));
    const std::string features = ", Features Code ";
    const std::string model = ", Model Code ";
    const size_t features_at = cpu_line.find(features);
    const size_t model_at = cpu_line.find(model);
    if (cpu_line.compare(0, 5, " CPU ") != 0 || features_at == std::string::npos ||
        model_at == std::string::npos || model_at < features_at)
        return trimmed(cpu_line);
    std::string vendor = trimmed(cpu_line.substr(5, features_at - 5));
    if (vendor == "GenuineIntel") vendor = "Intel";
    if (vendor == "AuthenticAMD") vendor = "AMD";
    std::string rest = cpu_line.substr(model_at + model.size());  // "00B00F21, 2096 MHz"
    const size_t comma = rest.find(", ");
    if (comma != std::string::npos)
        rest = rest.substr(0, comma) + " " + trimmed(rest.substr(comma + 2));
    return vendor + " " + trimmed(rest);
}

// " Linux Version 6.18, build 44, Debian ..." gives "Linux 6.18";
// " Windows NT Version 10.0, build 19045, " gives "Windows NT 10.0".
std::string os_label(const std::string& os_line)
{
    const size_t version_at = os_line.find(" Version ");
    if (version_at == std::string::npos) return trimmed(os_line);
    std::string version = os_line.substr(version_at + 9);
    version = version.substr(0, version.find(','));
    return trimmed(os_line.substr(0, version_at)) + " " + trimmed(version);
}

}  // namespace

std::string printable(const std::string& text, size_t limit)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        const unsigned code_point = next_code_point(text, at);
        const bool valid = code_point != 0xFFFD || text.compare(from, 3, "\xEF\xBF\xBD") == 0;
        const bool shown = valid && !is_control_code_point(code_point);
        const std::string piece = shown ? text.substr(from, at - from) : std::string("?");
        if (out.size() + piece.size() > limit) break;
        out += piece;
    }
    return out;
}

std::string label_text(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return printable(text.substr(first, text.find_last_not_of(" \t") - first + 1), 200);
}

std::string machine_label(const StoredReport& report)
{
    std::string label;
    if (!report.cpu_line.empty()) label = processor_label(report.cpu_line);
    if (!report.os_line.empty()) label += (label.empty() ? "" : ", ") + os_label(report.os_line);
    if (label.empty()) return "(no system lines)";
    return printable(label, 200);
}

std::string shortened_in_middle(const std::string& text, size_t width)
{
    const std::string ellipsis = "...";
    if (display_width(text) <= width) return text;
    if (width <= ellipsis.size()) return first_columns(text, width);
    const size_t kept = width - ellipsis.size();
    const size_t tail = (kept + 1) / 2;
    return first_columns(text, kept - tail) + ellipsis + last_columns(text, tail);
}

std::string display_date(const std::string& date_text)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char weekday[4] = {}, month[4] = {};
    int day = 0, hour = 0, minute = 0, second = 0, year = 0, consumed = 0;
    if (std::sscanf(date_text.c_str(), "%3s %3s %d %d:%d:%d %d%n", weekday, month, &day, &hour,
                    &minute, &second, &year, &consumed) == 7 &&
        static_cast<size_t>(consumed) == date_text.size()) {
        for (int m = 0; m < 12; ++m) {
            if (std::strcmp(month, months[m]) != 0) continue;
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
    if (std::sscanf(date_text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &iso[0], &iso[1], &iso[2],
                    &iso[3], &iso[4], &iso[5]) == 6) {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", iso[0], iso[1], iso[2],
                      iso[3], iso[4], iso[5]);
        if (std::strlen(text) == 19) return text;
    }
    return printable(trimmed(date_text), 24);
}

namespace {

// "rank 3" or "ranks 1,4": at most eight named.
std::string numbered(const std::vector<int>& numbers, const char* one, const char* several)
{
    std::string text = numbers.size() == 1 ? one : several;
    for (size_t i = 0; i < numbers.size() && i < 8; ++i)
        text += (i ? "," : "") + std::to_string(numbers[i]);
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
        const std::vector<int>& numbers;
        const char* one;
        const char* several;
    } units[] = {{report.differing_threads, "thread ", "threads "},
                 {report.differing_ranks, "rank ", "ranks "}};
    for (const auto& unit : units) {
        if (unit.numbers.empty()) continue;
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
    std::string text;
    for (const std::string& note : report.notes) {
        double seconds = 0;
        int threads = 0;
        char part[64];
        const auto starts = [&note](const char* prefix) {
            return note.compare(0, std::strlen(prefix), prefix) == 0;
        };
        // The verdict and the user's own words have places of their own.
        if (starts(report_note_verdict) || starts(report_note_label) ||
            starts(report_note_context) || starts(report_note_cpu))
            continue;
        if (note.compare(0, std::strlen(target_time_note_prefix), target_time_note_prefix) == 0 &&
            std::sscanf(note.c_str() + std::strlen(target_time_note_prefix), "%lg", &seconds) ==
                1) {
            std::snprintf(part, sizeof part, "target %g s", seconds);
        } else if (std::sscanf(note.c_str(), " Threads: %d", &threads) == 1) {
            std::snprintf(part, sizeof part, "%d threads", threads);
        } else if (std::sscanf(note.c_str(), " Ranks: %d", &threads) == 1) {
            std::snprintf(part, sizeof part, "%d rank%s", threads, threads == 1 ? "" : "s");
        } else {
            std::snprintf(part, sizeof part, "non-standard");
        }
        text += (text.empty() ? "" : ", ") + std::string(part);
    }
    return text;
}

}  // namespace whetstone
