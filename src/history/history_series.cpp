// The runs of the files gathered into series, each kept small, and ordered.
#include "history.h"

#include "compare/comparison_table.h"
#include "compare/groups.h"
#include "compare/read_results.h"
#include "compare/report_parser.h"
#include "compare/text_encoding.h"
#include "driver/report_layout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_map>

namespace whetstone {

namespace {

// Texts many runs share (a label, a context) are kept once.
class TextPool {
public:
    // Holds a reference to `texts`, which must outlive the pool and be empty at this point: only
    // then does the empty text get index 0, the default of the indexes in HistoryRun.
    explicit TextPool(std::vector<std::string>& texts) : texts_(texts)
    {
        index("");  // 0: none
    }

    // Gives the index of `text`, adding it at the first sight. Indexes stay valid as the pool
    // grows, since texts are only appended.
    uint32_t index(const std::string& text)
    {
        const auto found = known_.find(text);
        if (found != known_.end()) return found->second;
        const uint32_t at = static_cast<uint32_t>(texts_.size());
        texts_.push_back(text);
        known_.emplace(text, at);
        return at;
    }

private:
    std::vector<std::string>& texts_;
    std::unordered_map<std::string, uint32_t> known_;
};

// "2026-01-01 00:00:00" as 20260101000000; -1 for any other text.
long long date_key_of(const std::string& shown)
{
    int part[6] = {};
    char end = 0;
    // The trailing %c catches a character left over after the seconds: "2026-01-01 00:00:0x"
    // converts seven items instead of six and is refused.
    if (shown.size() != 19 ||
        std::sscanf(shown.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &part[0], &part[1], &part[2],
                    &part[3], &part[4], &part[5], &end) != 6)
        return -1;
    long long key = 0;
    const int scale[6] = {10000, 100, 100, 100, 100, 100};
    // Each step shifts the key by two decimal digits and adds the next part: 2026, 202601,
    // 20260101 and so on. Later dates thus have larger keys, and sorting by key sorts by time.
    for (int k = 0; k < 6; ++k) key = key * scale[k] + part[k];
    return key;
}

std::string context_text(const StoredReport& report)
{
    std::string text;
    for (const auto& pair : report.context)
        text += (text.empty() ? "" : ", ") + pair.first + "=" + pair.second;
    return text;
}

// The whole text is a number ("42", "-1.5"): ordered as one.
bool number_of(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod must have used the whole text, so "12abc" is no number; "inf" and "nan" are refused
    // as well, which leaves NaN free to mark a value that is not a number.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// One file's runs, read on a thread of its own: its series and texts,
// merged into the history in the order the files were named.
struct FileRuns {
    std::vector<HistorySeries> series;
    // Runs parallel to `series`: keys[k] belongs to series[k], and merge joins the series of
    // different parts by it.
    std::vector<std::string> keys;  // each series' kind
    std::vector<std::string> texts;
    std::vector<ReadWarning> warnings;
    Fallible failure;
    size_t runs_read = 0;
};

// Takes the reports of one part of a file, one at a time through add, and sorts them into the
// series of `file_runs`. It touches nothing shared but the options, which it only reads, so
// several can work at once.
struct Reader {
    const HistoryOptions& options;
    FileRuns& file_runs;
    TextPool pool;
    std::unordered_map<std::string, size_t> series_of_kind;
    uint32_t file = 0;

    void add(const StoredReport& report)
    {
        ++file_runs.runs_read;
        std::vector<HistorySeries>& all = file_runs.series;
        const RunKind kind = run_kind(report);
        // The newlines keep the three fields apart, so that "ab" with "c" and "a" with "bc" do not
        // make the same key.
        std::string key = kind.machine + '\n' + kind.settings + '\n' + kind.build;
        auto found = series_of_kind.find(key);
        // The series is made before the run is judged, so a kind whose runs are all left out still
        // appears with its counts.
        if (found == series_of_kind.end()) {
            found = series_of_kind.emplace(key, all.size()).first;
            HistorySeries series;
            series.machine = kind.machine;
            series.settings = kind.settings;
            series.build = kind.build;
            series.name = machine_label(report);
            all.push_back(std::move(series));
            file_runs.keys.push_back(std::move(key));
        }
        HistorySeries& series = all[found->second];
        HistoryRun run;
        run.value = report.figures[options.figure];
        // Written as !(value > 0) so that NaN is refused too. What passes can be divided by and
        // put through a logarithm later.
        if (!(run.value > 0) || !std::isfinite(run.value)) {
            ++series.left_out_not_finite;
            return;
        }
        run.date_key = date_key_of(display_date(report.date_text));
        // A date is required only when it gives the order. With --order-by an undated run is kept,
        // its key still -1.
        if (options.order_by.empty() && run.date_key < 0) {
            ++series.left_out_undated;
            return;
        }
        if (!options.order_by.empty()) {
            for (const auto& pair : report.context) {
                if (pair.first != options.order_by) continue;
                run.has_order = true;
                run.order_text = pool.index(pair.second);
                double number = 0;
                // NaN says that the value is not a number; a single one makes order_runs compare
                // the whole series as text.
                run.order_number = number_of(pair.second, number) ? number : std::nan("");
                break;
            }
            if (!run.has_order) {
                ++series.left_out_undated;
                return;
            }
        }
        // Kept relative to the value, as the fit works on logarithms: a step of 0.001 on a figure
        // of 2 becomes 0.0005.
        run.resolution = static_cast<float>(figure_resolution(report, options.figure) / run.value);
        run.label = pool.index(report.label);
        run.context = pool.index(context_text(report));
        run.file = file;
        run.from_json = report.line == 0 && report.run_index > 0;
        run.where = static_cast<uint32_t>(run.from_json ? report.run_index : report.line);
        run.estimate = report.estimate;
        series.runs.push_back(run);
    }
};

// A part of a file, [begin, end), as a stream of its own.
class FilePart : public std::streambuf {
public:
    // Needs begin <= end, since the length left is an unsigned difference.
    FilePart(const std::string& path, uint64_t begin, uint64_t end)
        : in_(path, std::ios::binary), left_(end - begin), chunk_(65536, '\0')
    {
        in_.seekg(static_cast<std::streamoff>(begin));
    }
    // Only a real read error counts; running into the end of the file does not set bad().
    bool failed() const { return in_.bad(); }
    // Reads to the end, handing nothing out: the newlines counted.
    long count_newlines()
    {
        while (underflow() != traits_type::eof()) setg(eback(), egptr(), egptr());
        return newlines_;
    }

protected:
    // Hands out the next chunk, never going beyond the part's end: a part of 100,000 bytes comes
    // as 65,536 and then 34,464. The newlines are counted here, as each chunk is read.
    int_type underflow() override
    {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (left_ == 0 || !in_) return traits_type::eof();
        in_.read(&chunk_[0],
                 static_cast<std::streamsize>(std::min<uint64_t>(left_, chunk_.size())));
        const size_t got = static_cast<size_t>(in_.gcount());
        if (got == 0) return traits_type::eof();
        left_ -= got;
        newlines_ += static_cast<long>(
            std::count(chunk_.begin(), chunk_.begin() + static_cast<long>(got), '\n'));
        setg(&chunk_[0], &chunk_[0], &chunk_[0] + got);
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::ifstream in_;
    uint64_t left_;
    std::string chunk_;
    long newlines_ = 0;
};

// Where a Whets.txt may be cut into parts read at once: just before a line
// that starts a report, near each of `parts` equal shares. None for
// standard input, a small file or one that is not UTF-8 text (a JSON
// document, UTF-16), which are read whole.
std::vector<uint64_t> part_starts(const std::string& path, size_t parts)
{
    const uint64_t smallest = uint64_t{64} << 20;
    std::error_code error;
    // The error_code forms are used so that a missing file throws nothing here; it yields no parts
    // and is left to the reader of whole files.
    if (path == "-" || parts < 2 || !std::filesystem::is_regular_file(path, error)) return {};
    const uint64_t size = std::filesystem::file_size(path, error);
    if (error || size < smallest) return {};
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    size_t mark = 0;
    // Skips blanks and the bytes of a UTF-8 byte order mark, so that the "{" of a JSON document is
    // seen behind them.
    const size_t first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (encoding_of(head, mark) != TextEncoding::utf8 ||
        (first != std::string::npos && head[first] == '{'))
        return {};
    // The leading newline makes the search match only at the start of a line.
    const std::string start = std::string("\n") + report_asterisk_line;
    std::vector<uint64_t> starts{0};
    std::string window(1 << 20, '\0');
    for (size_t k = 1; k < parts; ++k) {
        const uint64_t near = size / parts * k;
        // The search reads on from a share's beginning, so the last cut may already lie beyond
        // this one. Skipping it keeps the starts strictly ascending and no part empty.
        if (near <= starts.back()) continue;
        // A read that reached the end of the file leaves the stream failed, and the next read
        // would get nothing.
        in.clear();
        // One byte early, so that a report starting exactly at `near` is found by the newline
        // before it.
        in.seekg(static_cast<std::streamoff>(near - 1));
        in.read(&window[0], static_cast<std::streamsize>(window.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        const size_t at = window.substr(0, got).find(start);
        // No report starts within this window of 1 MiB, so the share stays with the part before
        // it.
        if (at == std::string::npos) continue;
        // `at` is the newline's position in the window, and the part starts one past it: with
        // `near` 1000 and `at` 24, the newline is at 1023 and the part starts at 1024.
        starts.push_back(near - 1 + at + 1);
    }
    // The file's size closes the last part, so n parts give n + 1 entries, and a file where no cut
    // was found gives two.
    starts.push_back(size);
    return starts;
}

// The line breaks of [begin, end) of the file.
long count_lines(const std::string& path, uint64_t begin, uint64_t end)
{
    FilePart part(path, begin, end);
    return part.count_newlines();
}

// Reads [begin, end) of a file, or all of it when `end` is 0, into a FileRuns of its own. Warnings
// are stored rather than told, because this runs on several threads and the caller's sinks are
// called from one.
FileRuns read_part(const HistoryOptions& options, size_t file, uint64_t begin, uint64_t end,
                   long first_line)
{
    FileRuns runs;
    const std::string& name = options.files[file];
    Reader reader{options, runs, TextPool(runs.texts), {}, 0};
    reader.file = reader.pool.index(name == "-" ? standard_input_name : name);
    const ReportSink on_report = [&reader](StoredReport&& report) { reader.add(report); };
    const WarningSink on_warning = [&runs](const ReadWarning& warning) {
        runs.warnings.push_back(warning);
    };
    if (end == 0) {  // the whole file
        runs.failure = read_results_file(name, on_report, on_warning);
        return runs;
    }
    FilePart part(name, begin, end);
    std::istream in(&part);
    // The first part is read as any file is (a byte order mark, ...); the
    // others start with a report's first line.
    if (begin == 0) {
        runs.failure = read_results_stream(in, name, on_report, on_warning);
    } else if (!parse_report_text(in, name, on_report, on_warning, "", first_line)) {
        runs.failure = Failure{exit_failed, "read error"};
    }
    // underflow reports a failed read as the end of the input, which a parser cannot tell from a
    // complete part, so the part itself is asked.
    if (part.failed()) runs.failure = Failure{exit_failed, "read error"};
    return runs;
}

// A file's runs into the history: its series joined to those of the same
// kind, its texts to the history's.
void merge(HistoryResult& result, TextPool& pool,
           std::unordered_map<std::string, size_t>& series_of_kind, FileRuns& file)
{
    result.runs_read += file.runs_read;
    std::vector<uint32_t> text_index;
    text_index.reserve(file.texts.size());
    // Maps the part's text indexes to the history's: if a label is 3 in the part and 7 in the
    // history, text_index[3] is 7. Index 0 maps to 0, as both pools begin with the empty text.
    for (const std::string& text : file.texts) text_index.push_back(pool.index(text));
    for (size_t k = 0; k < file.series.size(); ++k) {
        HistorySeries& part = file.series[k];
        auto found = series_of_kind.find(file.keys[k]);
        if (found == series_of_kind.end()) {
            found = series_of_kind.emplace(file.keys[k], result.series.size()).first;
            result.series.push_back(HistorySeries());
            HistorySeries& added = result.series.back();
            added.machine = part.machine;
            added.settings = part.settings;
            added.build = part.build;
            added.name = part.name;
        }
        HistorySeries& series = result.series[found->second];
        series.left_out_undated += part.left_out_undated;
        series.left_out_not_finite += part.left_out_not_finite;
        // Each run is copied so that its four indexes can be translated; left as they were, they
        // would point at unrelated texts of the history.
        for (HistoryRun run : part.runs) {
            run.label = text_index[run.label];
            run.context = text_index[run.context];
            run.order_text = text_index[run.order_text];
            run.file = text_index[run.file];
            series.runs.push_back(run);
        }
        // Assigning a new vector gives the memory back at once, where clear() would keep its
        // capacity.
        part.runs = std::vector<HistoryRun>();
    }
}

// By date, or by the --order-by value: as numbers when every run's is one,
// else as text; runs that tie keep the order they were read in.
void order_runs(HistorySeries& series, bool by_context, const std::vector<std::string>& texts)
{
    std::vector<HistoryRun>& runs = series.runs;
    if (!by_context) {
        std::stable_sort(runs.begin(), runs.end(), [](const HistoryRun& a, const HistoryRun& b) {
            return a.date_key < b.date_key;
        });
        return;
    }
    // One rule has to hold for the whole series, as mixing the two would give no consistent order
    // for the sort. Compared as text, "10" comes before "9".
    const bool numbers = std::all_of(runs.begin(), runs.end(), [](const HistoryRun& run) {
        return !std::isnan(run.order_number);
    });
    std::stable_sort(runs.begin(), runs.end(), [&](const HistoryRun& a, const HistoryRun& b) {
        if (numbers && a.order_number != b.order_number) return a.order_number < b.order_number;
        // The texts are looked up because their indexes follow the order of first sight, not the
        // alphabet.
        if (!numbers && texts[a.order_text] != texts[b.order_text])
            return texts[a.order_text] < texts[b.order_text];
        // Equal values are ordered by date; undated runs have key -1 and come first among them.
        return a.date_key < b.date_key;
    });
}

}  // namespace

std::string history_date(const HistoryRun& run)
{
    if (run.date_key < 0) return "?";
    long long key = run.date_key;
    int part[6];
    const int scale[6] = {10000, 100, 100, 100, 100, 100};
    // Undoes date_key_of from the seconds upwards: 20260102030405 % 100 is 5, and the division
    // leaves 202601020304 for the minutes.
    for (int k = 5; k >= 0; --k) {
        part[k] = static_cast<int>(key % scale[k]);
        key /= scale[k];
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", part[0], part[1], part[2],
                  part[3], part[4], part[5]);
    return text;
}

HistoryResult
read_history(const HistoryOptions& options, const WarningSink& on_warning,
             const std::function<void(const std::string&, const Failure&)>& on_failure)
{
    HistoryResult result;
    // options.figure is used as an index here and in Reader::add, so it must already be a valid
    // figure.
    result.figure_key = summary_figure_keys[options.figure];
    result.figure_name = figure_name(options.figure);
    result.order_by = options.order_by.empty() ? "date" : options.order_by;
    result.gate_pct = options.fail_if_step_down_pct;
    // The files are read side by side, a large Whets.txt in parts; what each
    // said is told in their order.
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    struct Task {
        size_t file;
        uint64_t begin, end;  // end 0: the whole file
        long first_line;
    };
    std::vector<Task> tasks;
    for (size_t k = 0; k < options.files.size(); ++k) {
        const std::vector<uint64_t> starts = part_starts(options.files[k], processors);
        // Fewer than three starts mean that there is no cut inside the file, which then becomes a
        // single task with `end` 0.
        if (starts.size() < 3) tasks.push_back(Task{k, 0, 0, 1});
        for (size_t p = 0; starts.size() >= 3 && p + 1 < starts.size(); ++p)
            tasks.push_back(Task{k, starts[p], starts[p + 1], 1});
    }
    // Each part's first line, from the lines of the parts before it.
    std::vector<long> lines(tasks.size(), 0);
    std::atomic<size_t> next{0};
    // The parts' lines are counted before any is parsed, since a part needs to know its first line
    // for the positions of its runs. Each thread writes only the entries it has fetched.
    run_on_threads(tasks.size(), [&] {
        for (size_t k = next++; k < tasks.size(); k = next++)
            if (tasks[k].end > 0)
                lines[k] = count_lines(options.files[tasks[k].file], tasks[k].begin, tasks[k].end);
    });
    for (size_t k = 1; k < tasks.size(); ++k)
        if (tasks[k].file == tasks[k - 1].file)
            tasks[k].first_line = tasks[k - 1].first_line + lines[k - 1];
    std::vector<FileRuns> parts(tasks.size());
    // The counter can be used again because run_on_threads returns only after its threads have
    // ended.
    next = 0;
    run_on_threads(parts.size(), [&] {
        for (size_t k = next++; k < parts.size(); k = next++)
            parts[k] = read_part(options, tasks[k].file, tasks[k].begin, tasks[k].end,
                                 tasks[k].first_line);
    });
    TextPool pool(result.texts);
    std::unordered_map<std::string, size_t> series_of_kind;
    bool said_failure = false;
    // Merging in the order of the tasks, on this thread alone, makes the series, the text indexes
    // and the warnings come out the same however the threads were timed.
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k == 0 || tasks[k].file != tasks[k - 1].file) said_failure = false;
        for (const ReadWarning& warning : parts[k].warnings) on_warning(warning);
        // A file that cannot be read is said once, whatever part found it.
        if (parts[k].failure && !said_failure)
            on_failure(options.files[tasks[k].file], *parts[k].failure);
        said_failure = said_failure || parts[k].failure.has_value();
        merge(result, pool, series_of_kind, parts[k]);
        // Frees each part once it is merged, so that the runs are not all held twice.
        parts[k] = FileRuns();
    }
    // Sorted only now, because files and parts named later can still add runs to any series; the
    // fit takes the runs' positions as their order in time.
    for (HistorySeries& series : result.series)
        order_runs(series, !options.order_by.empty(), result.texts);
    return result;
}

}  // namespace whetstone
