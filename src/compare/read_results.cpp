/*
 * Takes a file or stream of results of unknown kind and hands each report in it to the caller's
 * sink. read_results_file opens the path and puts the system's reason into a failure;
 * read_results_stream reads a first piece, settles the encoding and then the kind from it, and
 * passes that piece on with the rest of the stream to the text, JSON or HTML reader. Reports go
 * through make_texts_shown on their way to the sink. Failures to read are returned, while faults
 * in the content go to the warning sink.
 */
#include "read_results.h"
#include "html_report.h"
#include "json_reader.h"
#include "markup_text.h"
#include "report_parser.h"
#include "text_encoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace whetstone {

namespace {

// The first piece is handed on to the chosen reader, so the stream need not be rewound and a pipe
// will do.
const size_t sniffed_bytes = 4096;

// A head of nothing but white space is not JSON, so such input goes to the text parser.
bool starts_as_json(const std::string& head)
{
    size_t i = 0;
    while (i < head.size() &&
           (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    return i < head.size() && head[i] == '{';
}

// `text` with its control characters made visible as the page and the
// charts show them (markup_text.h: ESC as U+241B, a C1 or bidirectional
// control as U+FFFD); plain ASCII, nearly every line of a report, as it is.
void make_shown(std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            // A control of one byte can become a character of three, as ESC does, so the bound is
            // three times the length. The return must follow at once, because the loop is walking
            // the string just replaced.
            text = visible_text(text, 3 * text.size());
            return;
        }
}

// A file that could not be read, its message the reason alone.
Failure unreadable(const std::string& why)
{
    return Failure{exit_failed, why};
}

}  // namespace

void make_texts_shown(StoredReport& report)
{
    for (std::string* text :
         {&report.file, &report.date_text, &report.label, &report.host, &report.build.compiler,
          &report.build.flags, &report.build.target, &report.build.extended_precision,
          &report.os_line, &report.cpu_line, &report.memory_line})
        make_shown(*text);
    for (std::string& note : report.notes) make_shown(note);
    for (std::string& line : report.self_check_lines) make_shown(line);
    for (auto& pair : report.context) {
        make_shown(pair.first);
        make_shown(pair.second);
    }
    // The processor's own texts, as parsed from its line.
    if (report.cpu) {
        // These are fixed arrays, which must each hold system_line_size bytes. The shown text can
        // be longer than the original, so it is built apart and cut to fit.
        for (char* text : {report.cpu->vendor, report.cpu->type}) {
            std::string shown = text;
            make_shown(shown);
            std::snprintf(text, system_line_size, "%s", shown.c_str());
        }
    }
}

Fallible read_results_stream(std::istream& in, const std::string& name,
                             const ReportSink& on_report_as_read, const WarningSink& on_warning)
{
    const ReportSink on_report = [&on_report_as_read](StoredReport&& report) {
        make_texts_shown(report);
        on_report_as_read(std::move(report));
    };
    std::string head(sniffed_bytes, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    // A stream shorter than the piece sets eof and fail, which is normal here; only bad() counts
    // as a read error.
    head.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return unreadable("read error");

    size_t mark_length = 0;
    const TextEncoding encoding = encoding_of(head, mark_length);
    // The mark has to go before the kind is told, or it would stand in front of the '{'.
    head.erase(0, mark_length);
    if (encoding != TextEncoding::utf8) {
        Utf16Reader reader(in, head, encoding == TextEncoding::utf16_big_endian);
        std::istream decoded(&reader);
        // Runs the whole detection again on the decoded text. It passes the caller's own sink, not
        // the wrapper, so that each report is converted once.
        const Fallible failure = read_results_stream(decoded, name, on_report_as_read, on_warning);
        return reader.failed() ? unreadable("read error") : failure;
    }

    const bool html = starts_as_html(head);
    if (!html && !starts_as_json(head)) {
        if (!parse_report_text(in, name, on_report, on_warning, head))
            return unreadable("read error");
        return std::nullopt;
    }
    if (!html) {
        if (!read_results_json(in, head, name, on_report, on_warning))
            return unreadable("read error");
        return std::nullopt;
    }
    // A page is read whole, as far as the largest a comparison writes.
    std::string text = head;
    char chunk[65536];
    // Stops once past the limit, so at most one chunk more than largest_page is held in memory.
    while (in && text.size() <= largest_page) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) return unreadable("read error");
    if (text.size() > largest_page) {
        // Too large a page is a warning, not a failure: the stream was readable, it just gives no
        // report.
        on_warning(ReadWarning{
            name, 1, "skipped: a page larger than " + std::to_string(largest_page >> 20) + " MB"});
        return std::nullopt;
    }
    read_html_report(text, name, on_report, on_warning);
    return std::nullopt;
}

const char standard_input_name[] = "stdin";

Fallible read_results_file(const std::string& path, const ReportSink& on_report,
                           const WarningSink& on_warning)
{
    if (path == "-")
        return read_results_stream(std::cin, standard_input_name, on_report, on_warning);
    std::error_code error;
    // Asked first because on some systems a directory opens as a stream and fails only when read.
    // An error in the asking counts as no directory, and the opening below then finds the reason.
    if (std::filesystem::is_directory(path, error)) return unreadable(std::strerror(EISDIR));
    // Cleared so that a value left by an earlier call is not reported as the reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return unreadable(errno ? std::strerror(errno) : "cannot be opened");
    errno = 0;
    Fallible failure = read_results_stream(in, path, on_report, on_warning);
    // The system's reason, read at once, says more than "read error".
    if (failure && errno) failure->message = std::strerror(errno);
    return failure;
}

}  // namespace whetstone
