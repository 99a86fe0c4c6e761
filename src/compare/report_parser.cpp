#include "report_parser.h"
#include "driver/driver.h"
#include "driver/report_notes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace whetstone {

namespace {

// sscanf over a format made of the report's layout texts (report_layout.h),
// the ones the driver prints with: not a literal, but fixed text of our own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Targets>
int scan_layout(const std::string& text, const std::string& format, Targets*... targets)
{
    return std::sscanf(text.c_str(), format.c_str(), targets...);
}
#pragma GCC diagnostic pop

// A report line longer than this is not one the program writes (the system
// lines hold at most 199 characters, a note line at most report_note_size - 1);
// only the figures line may be longer.
const size_t longest_report_line = report_note_size;
const size_t most_notes = 16;
const size_t most_thread_lines = 1024;
const char not_a_report[] = "text that is not part of a report";

bool starts_with(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads LF-terminated lines; the CRs before the LF are dropped.
class LineReader {
public:
    LineReader(std::istream& in, const std::string& already_read, long first_line)
        : in_(in), buffer_(new char[std::max(buffer_size, already_read.size())]),
          number_(first_line - 1)
    {
        already_read.copy(buffer_.get(), already_read.size());
        filled_ = already_read.size();
    }

    // False at the end of the stream. `too_long` tells that only the first
    // `longest_line_read` bytes of the line were kept.
    bool next(std::string& line, bool& too_long)
    {
        line.clear();
        too_long = false;
        bool any = false;
        terminated_ = false;
        line_bytes_ = 0;
        // A "line" of endless bytes without a break (/dev/zero) ends here.
        while (line_bytes_ <= most_bytes_without_report) {
            if (position_ == filled_ && !refill()) break;
            any = true;
            const char* start = buffer_.get() + position_;
            const void* found = std::memchr(start, '\n', filled_ - position_);
            const size_t length = found
                                      ? static_cast<size_t>(static_cast<const char*>(found) - start)
                                      : filled_ - position_;
            const size_t room = longest_line_read - std::min(line.size(), longest_line_read);
            if (length > room) too_long = true;
            line.append(start, std::min(length, room));
            position_ += length;
            line_bytes_ += length + (found ? 1 : 0);
            if (found) {
                position_ += 1;
                terminated_ = true;
                break;
            }
        }
        if (!any) return false;
        ++number_;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    long number() const { return number_; }
    // The bytes the last line took, its line break included.
    size_t line_bytes() const { return line_bytes_; }
    bool failed() const { return failed_; }
    // Whether the line ended with a line break; only a file's last line may not.
    bool terminated() const { return terminated_; }

private:
    bool refill()
    {
        if (failed_ || in_.eof()) return false;
        in_.read(buffer_.get(), buffer_size);  // the buffer is never smaller
        filled_ = static_cast<size_t>(in_.gcount());
        position_ = 0;
        if (in_.bad()) failed_ = true;
        return filled_ > 0;
    }

    static constexpr size_t buffer_size = 65536;
    size_t line_bytes_ = 0;
    std::istream& in_;
    std::unique_ptr<char[]> buffer_;
    size_t filled_ = 0;
    size_t position_ = 0;
    long number_;
    bool failed_ = false;
    bool terminated_ = false;
};

// A figure as the report writes it: digits with an optional fraction and
// sign, or what the C library writes for an infinity or a NaN.
bool is_figure_token(const std::string& token)
{
    size_t i = token[0] == '-' ? 1 : 0;
    const std::string rest = token.substr(i);
    if (rest == "inf" || rest == "nan") return true;
    size_t digits = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
    if (digits == 0) return false;
    if (i == token.size()) return true;
    if (token[i] != '.') return false;
    ++i;
    size_t decimals = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i, ++decimals;
    return decimals > 0 && i == token.size();
}

// Splits a run of characters with no blank between figures. A figure is
// padded to seven characters, so two touch only when the first fills its
// field: a large whole number, or a negative figure, which always has three
// decimals ("%7.3f"). A minus sign inside a run therefore starts a figure,
// and a negative figure ends three places after its point. Runs of digits
// that touch cannot be told apart and stay one token, which then fails.
void split_run(const std::string& run, std::vector<std::string>& tokens)
{
    size_t start = 0;
    while (start < run.size()) {
        size_t end;
        if (run[start] == '-') {
            const size_t point = run.find('.', start);
            const size_t next_sign = run.find('-', start + 1);
            if (point != std::string::npos && point < next_sign && point + 4 <= run.size()) {
                end = point + 4;
            } else {
                end = next_sign == std::string::npos ? run.size() : next_sign;
            }
        } else {
            const size_t next_sign = run.find('-', start);
            end = next_sign == std::string::npos ? run.size() : next_sign;
        }
        tokens.push_back(run.substr(start, end - start));
        start = end;
    }
}

struct SkippedPiece {
    long first = 0;  // 0: none
    long last = 0;
    std::string what;
};

enum class Expect {
    nothing,  // outside a report
    blank_after_asterisks,
    header,
    notes_or_blank,
    heading_1,
    heading_2,
    figures,
    blank_after_figures,
    ratings_or_self_check,
    ratings_line,
    blank_after_ratings,
    more_self_check,  // after a " Test" line
    thread_lines,     // after the line saying the results were as expected
    os_line,
    cpu_line,
    memory_line,
    blank_after_system,
};

class ReportParser {
public:
    // The reports read so far.
    long reports() const { return reports_; }
    ReportParser(const std::string& file, const ReportSink& on_report,
                 const WarningSink& on_warning)
        : file_(file), on_report_(on_report), on_warning_(on_warning)
    {
    }

    // `read` is the line as read; the layout is matched without the blanks and tabs at
    // its end, which editors and mailers are free with, and the lines kept
    // (notes, self-check and system lines) are kept as read.
    void line(const std::string& read, bool too_long, bool terminated, long number)
    {
        number_ = number;
        raw_ = &read;
        size_t end = read.size();
        while (end > 0 && (read[end - 1] == ' ' || read[end - 1] == '\t')) --end;
        const std::string text = read.substr(0, end);
        if (!too_long && text == report_asterisk_line) {
            end_report(false, number - 1);
            flush_skipped();
            start_report();
            return;
        }
        if (expect_ == Expect::nothing) {
            if (!text.empty())
                skip(number, not_a_report);
            else if (skipped_.first)
                skipped_.last = number;
            return;
        }
        const bool fits =
            !too_long && (read.size() <= longest_report_line ||
                          (expect_ == Expect::figures && read.size() < longest_line_read));
        // A last line without its line break is where the file was cut: even
        // one that reads as a whole line may have lost its end (a figure's
        // last digits), so it is never taken.
        if (!fits || !terminated || !accept(text)) {
            end_report(terminated, number);
            if (!text.empty() && terminated) skip(number, not_a_report);
        }
    }

    void finish(long lines)
    {
        end_report(false, lines);
        if (reports_ == 0 && skipped_.first == 1 && skipped_.what == not_a_report &&
            warnings_ == 0) {
            skipped_.what = "not a results file: no report in its " + std::to_string(lines) +
                            (lines == 1 ? " line" : " lines");
        }
        flush_skipped();
        if (reports_ == 0 && warnings_ == 0) {
            warn(0, lines == 0 ? "empty file, no reports" : "no reports");
        }
    }

private:
    void warn(long line, const std::string& message)
    {
        ++warnings_;
        on_warning_(ReadWarning{file_, line, message});
    }

    void skip(long number, const std::string& what)
    {
        if (!skipped_.first) {
            skipped_.first = number;
            skipped_.what = what;
        }
        skipped_.last = number;
    }

    void flush_skipped()
    {
        if (!skipped_.first) return;
        std::string where =
            skipped_.first == skipped_.last
                ? "line " + std::to_string(skipped_.first)
                : "lines " + std::to_string(skipped_.first) + "-" + std::to_string(skipped_.last);
        warn(skipped_.first, "skipped " + where + ": " + skipped_.what);
        skipped_ = SkippedPiece{};
    }

    void start_report()
    {
        report_ = StoredReport{};
        report_.file = file_;
        report_.line = number_;
        expect_ = Expect::blank_after_asterisks;
        have_figures_ = false;
    }

    // The report in hand ends with `last_line`: cut short by the next report
    // or the end of the file, or `broken` by a line not in its layout.
    void end_report(bool broken, long last_line)
    {
        if (expect_ == Expect::nothing) return;
        const Expect was = expect_;
        expect_ = Expect::nothing;
        if (!have_figures_) {
            // Nothing to compare: the report, and what follows it up to the
            // next report, are skipped as one piece.
            skip(report_.line, broken
                                   ? "a report whose line " + std::to_string(number_) +
                                         " is not in the report layout"
                                   : std::string("a report cut short before its summary figures"));
            skipped_.last = std::max(skipped_.last, last_line);
            return;
        }
        if (was == Expect::os_line || was == Expect::cpu_line || was == Expect::memory_line) {
            report_.has_system_lines = false;  // an older report, or one cut short in them
        }
        ++reports_;
        on_report_(std::move(report_));
        report_ = StoredReport{};
    }

    static bool is_note_line(const std::string& text)
    {
        for (const char* prefix :
             {report_note_non_standard, report_note_threads, report_note_ranks, report_note_verdict,
              report_note_label, report_note_context, report_note_cpu}) {
            if (starts_with(text, prefix)) return true;
        }
        return false;
    }

    // The settings a note states: the target time, the threads, the ranks;
    // a non-standard note of another kind is counted. The verdict, the
    // context and the CPU of a run of each CPU in turn are no settings.
    void note_settings(const std::string& note)
    {
        if (const auto seconds = parse_target_time_note(note.c_str())) {
            report_.target_seconds = seconds;
        } else if (const auto threads = parse_threads_note(note.c_str())) {
            report_.threads = threads;
        } else if (const auto ranks = parse_ranks_note(note.c_str())) {
            report_.ranks = ranks;
        } else if (!starts_with(note, report_note_verdict) &&
                   !starts_with(note, report_note_context) && !starts_with(note, report_note_cpu)) {
            ++report_.other_notes;
        }
    }

    bool accept(const std::string& text)
    {
        switch (expect_) {
        case Expect::nothing:
            return false;
        case Expect::blank_after_asterisks:
            return next_if(text.empty(), Expect::header);
        case Expect::header: {
            const char* via = report_title_via;
            const size_t at = text.find(via);
            if (!starts_with(text, report_title_start) || at == std::string::npos) return false;
            report_.date_text = printable(text.substr(at + std::strlen(via)), 64);
            return next_if(true, Expect::notes_or_blank);
        }
        case Expect::notes_or_blank:
            if (text.empty()) return next_if(true, Expect::heading_1);
            if (starts_with(text, report_note_label)) {
                report_.label = label_text(text.substr(std::strlen(report_note_label)));
                return true;
            }
            if (starts_with(text, report_note_context))
                read_context_pairs(text.substr(std::strlen(report_note_context)));
            if (starts_with(text, report_note_verdict))
                report_.estimate = starts_with(text.substr(std::strlen(report_note_verdict)),
                                               verdict_estimate_word);
            if (is_note_line(text) && report_.notes.size() < most_notes) {
                report_.notes.push_back(printable(*raw_, longest_report_line));
                note_settings(report_.notes.back());
                return true;
            }
            return false;
        case Expect::heading_1:
            return next_if(text == summary_heading_1, Expect::heading_2);
        case Expect::heading_2:
            return next_if(text == summary_heading_2, Expect::figures);
        case Expect::figures:
            if (!parse_figures_line(text, report_.figures, report_.figure_texts)) return false;
            have_figures_ = true;
            return next_if(true, Expect::blank_after_figures);
        case Expect::blank_after_figures:
            return next_if(text.empty(), Expect::ratings_or_self_check);
        case Expect::ratings_or_self_check:
            if (text == ratings_heading) return next_if(true, Expect::ratings_line);
            if (text == results_as_expected) {
                report_.self_check = SelfCheck::passed;
                report_.self_check_lines.push_back(*raw_);
                return next_if(true, Expect::thread_lines);
            }
            return test_line(text) && next_if(true, Expect::more_self_check);
        case Expect::ratings_line: {
            int integer_whets = 0, float_whets = 0;
            char end = 0;
            return next_if(scan_layout(text, std::string(ratings_line_format) + "%c",
                                       &integer_whets, &float_whets, &end) == 2,
                           Expect::blank_after_ratings);
        }
        case Expect::blank_after_ratings:
            return next_if(text.empty(), Expect::ratings_or_self_check);
        case Expect::more_self_check:
            if (text.empty()) return next_if(true, Expect::os_line);
            return test_line(text) || thread_line(text) || rank_line(text);
        case Expect::thread_lines:
            if (text.empty()) return next_if(true, Expect::os_line);
            return thread_line(text) || rank_line(text);
        case Expect::os_line:
            if (text.empty()) {  // an older report: no system lines
                end_report(false, number_);
                return true;
            }
            if (!parse_os_line(text.c_str())) return false;
            report_.os_line = *raw_;
            return next_if(true, Expect::cpu_line);
        case Expect::cpu_line:
            if (!parse_cpu_line(text.c_str())) return false;
            set_cpu_line(report_, *raw_);
            return next_if(true, Expect::memory_line);
        case Expect::memory_line:
            if (!parse_memory_line(text.c_str())) return false;
            report_.memory_line = *raw_;
            report_.has_system_lines = true;
            return next_if(true, Expect::blank_after_system);
        case Expect::blank_after_system:
            if (!text.empty()) return false;
            end_report(false, number_);
            return true;
        }
        return false;
    }

    // "key=value, key=value", as the run wrote its --context.
    void read_context_pairs(const std::string& pairs)
    {
        for (size_t at = 0; at < pairs.size() && report_.context.size() < most_notes;) {
            size_t end = pairs.find(", ", at);
            if (end == std::string::npos) end = pairs.size();
            const std::string pair = pairs.substr(at, end - at);
            const size_t equals = pair.find('=');
            if (equals != std::string::npos)
                report_.context.emplace_back(printable(pair.substr(0, equals), 200),
                                             printable(pair.substr(equals + 1), 200));
            at = end + 2;
        }
    }

    bool next_if(bool matches, Expect next)
    {
        if (matches) expect_ = next;
        return matches;
    }

    // " Test %d Non-standard result was %s instead of %s", tests ascending.
    bool test_line(const std::string& text)
    {
        const char* prefix = differed_test_start;
        const char* middle = differed_test_result;
        const size_t at = std::strlen(prefix);  // the test's one digit
        if (!starts_with(text, prefix) || text.size() < at + 2) return false;
        const char digit = text[at];
        if (digit < '1' || digit > '8') return false;
        const int test = digit - '0';
        if (text.compare(at + 1, std::strlen(middle), middle) != 0 ||
            text.find(differed_test_expected, at + 1 + std::strlen(middle)) == std::string::npos)
            return false;
        if (!report_.differing_tests.empty() && test <= report_.differing_tests.back())
            return false;
        report_.differing_tests.push_back(test);
        report_.self_check = SelfCheck::differed;
        report_.self_check_lines.push_back(*raw_);
        return true;
    }

    // " Thread %d on CPU %d: results differed"
    bool thread_line(const std::string& text)
    {
        int thread = 0, cpu = 0;
        int consumed = 0;
        if (scan_layout(text, std::string(differed_thread_format) + "%n", &thread, &cpu,
                        &consumed) != 2 ||
            static_cast<size_t>(consumed) != text.size() ||
            report_.differing_threads.size() >= most_thread_lines)
            return false;
        report_.differing_threads.push_back(thread);
        report_.self_check = SelfCheck::differed;
        report_.self_check_lines.push_back(*raw_);
        return true;
    }

    // A cluster run's " Rank 2 on HOST: results differed", or its line of a
    // slow rank, which leaves the self-check as it is.
    bool rank_line(const std::string& text)
    {
        const size_t start = std::strlen(rank_line_start);
        if (!starts_with(text, rank_line_start) || text.size() <= start || text[start] < '0' ||
            text[start] > '9')
            return false;
        const int rank = std::atoi(text.c_str() + start);
        const size_t host = text.find(rank_line_host, start);
        if (host == std::string::npos || text.find_first_not_of("0123456789", start) != host)
            return false;
        const std::string differed = differed_rank_end;
        if (text.size() > differed.size() &&
            text.compare(text.size() - differed.size(), differed.size(), differed) == 0) {
            if (report_.differing_ranks.size() >= most_thread_lines) return false;
            report_.differing_ranks.push_back(rank);
            report_.self_check = SelfCheck::differed;
            report_.self_check_lines.push_back(*raw_);
            return true;
        }
        // The text before the format's first conversion.
        const std::string slow(slow_rank_end_format, std::strcspn(slow_rank_end_format, "%"));
        const size_t slow_at = text.find(slow, host);
        if (slow_at == std::string::npos) return false;
        if (report_.slow_ranks.size() < most_thread_lines) {
            report_.slow_ranks.push_back(rank);
            // Reports of earlier versions end at the shortfall: never an estimate.
            if (text.find(slow_rank_estimate_start, slow_at) != std::string::npos)
                report_.estimated_slow_ranks.push_back(rank);
        }
        return true;
    }

    const std::string& file_;
    const ReportSink& on_report_;
    const WarningSink& on_warning_;
    Expect expect_ = Expect::nothing;
    StoredReport report_;
    bool have_figures_ = false;
    SkippedPiece skipped_;
    long number_ = 0;
    const std::string* raw_ = nullptr;  // the line in hand as read
    long reports_ = 0;
    long warnings_ = 0;
};

}  // namespace

bool parse_figures_line(const std::string& line, double figures[summary_figure_count],
                        std::string texts[summary_figure_count])
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        const size_t end = std::min(line.find(' ', i), line.size());
        split_run(line.substr(i, end - i), tokens);
        if (tokens.size() > static_cast<size_t>(summary_figure_count)) return false;
        i = end;
    }
    if (tokens.size() != static_cast<size_t>(summary_figure_count)) return false;
    for (const std::string& token : tokens) {
        if (!is_figure_token(token)) return false;
    }
    for (int k = 0; k < summary_figure_count; ++k) {
        const std::string& token = tokens[static_cast<size_t>(k)];
        figures[k] = std::strtod(token.c_str(), nullptr);
        texts[k] = token.size() < 7 ? std::string(7 - token.size(), ' ') + token : token;
    }
    return true;
}

bool parse_report_text(std::istream& in, const std::string& file, const ReportSink& on_report,
                       const WarningSink& on_warning, const std::string& already_read,
                       long first_line)
{
    LineReader reader(in, already_read, first_line);
    ReportParser parser(file, on_report, on_warning);
    std::string text;
    bool too_long = false;
    // Bytes read since the last report (or the start) without one: a stream
    // that never ends (/dev/zero, /dev/urandom) is read only so far.
    size_t without_report = 0;
    long reports = 0;
    while (reader.next(text, too_long)) {
        parser.line(text, too_long, reader.terminated(), reader.number());
        if (parser.reports() != reports) {
            reports = parser.reports();
            without_report = 0;
        }
        without_report += reader.line_bytes();
        if (without_report > most_bytes_without_report) {
            on_warning(
                ReadWarning{file, reader.number(),
                            "stopped reading: " + std::to_string(most_bytes_without_report >> 20) +
                                " MB without a report, which no results file holds"});
            break;
        }
    }
    parser.finish(reader.number());
    return !reader.failed();
}

}  // namespace whetstone
