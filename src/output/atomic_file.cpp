/*
 * Sends a whole text either to a standard stream or to a named file, and turns a failed write into
 * a Failure with its reason. prepare tests the name and notes the file's state; commit, called
 * after it, compares that state with the present one, writes through write_file_whole and warns if
 * the file had changed.
 */
#include "atomic_file.h"
#include "platform/platform.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace whetstone {

bool is_standard_output_name(const std::string& name)
{
    return standard_stream_named(name.c_str()) == 1;
}

namespace {

const char standard_input_problem[] = "it is the program's standard input";

// A file that could not be written, its message the reason alone.
Failure unwritable(const std::string& why)
{
    return Failure{exit_failed, why};
}

}  // namespace

Fallible AtomicFile::prepare(const std::string& name)
{
    name_ = name;
    const int stream = standard_stream_named(name.c_str());
    // The stream number decides the route throughout: 0 is standard input and refused, above 0 is
    // an output stream, below 0 is an ordinary name.
    if (stream == 0) return unwritable(standard_input_problem);
    // A standard stream closed at start fails here, before the runs.
    if (stream > 0) {
        if (write_standard_stream(stream, "", 0)) return std::nullopt;
        return unwritable(results_file_error_text());
    }
    std::error_code error;
    if (std::filesystem::is_directory(name, error)) return unwritable("it is a directory");
    if (!whole_file_writable(name.c_str())) return unwritable(results_file_error_text());
    at_prepare_ = seen(name);
    return std::nullopt;
}

AtomicFile::Seen AtomicFile::seen(const std::string& name)
{
    Seen now;
    std::error_code error;
    // Anything but a regular file yields the default Seen, so a device or FIFO compares equal both
    // times and brings no warning.
    if (!std::filesystem::is_regular_file(name, error)) return now;
    now.written = std::filesystem::last_write_time(name, error);
    now.exists = !error;
    return now;
}

Fallible AtomicFile::commit(const std::string& text) const
{
    // Has to be worked out before the write, which itself changes the file's time and would make
    // every commit look like a replacement.
    const bool replaced_meanwhile =
        standard_stream_named(name_.c_str()) < 0 && !(seen(name_) == at_prepare_);
    Fallible problem = write_file_whole(name_, text);
    if (!problem && replaced_meanwhile)
        std::fprintf(stderr,
                     "whetstone: %s: another document was written there during the run, and "
                     "this one replaced it\n",
                     name_.c_str());
    return problem;
}

Fallible write_file_whole(const std::string& name, const std::string& text)
{
    const int stream = standard_stream_named(name.c_str());
    if (stream == 0) return unwritable(standard_input_problem);
    const bool written = stream > 0 ? write_standard_stream(stream, text.data(), text.size())
                                    : write_whole_file(name.c_str(), text.data(), text.size());
    if (!written) return unwritable(results_file_error_text());
    return std::nullopt;
}

bool same_file(const std::string& first, const std::string& second)
{
    return same_output_file(first.c_str(), second.c_str());
}

}  // namespace whetstone
