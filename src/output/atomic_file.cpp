#include "atomic_file.h"
#include "platform/platform.h"

#include <filesystem>
#include <system_error>

namespace whetstone {

bool is_standard_output_name(const std::string& name)
{
    return standard_stream_named(name.c_str()) == 1;
}

namespace {

const char standard_input_problem[] = "it is the program's standard input";

}  // namespace

bool AtomicFile::prepare(const std::string& name, std::string& problem)
{
    name_ = name;
    const int stream = standard_stream_named(name.c_str());
    if (stream == 0) {
        problem = standard_input_problem;
        return false;
    }
    // A standard stream closed at start fails here, before the runs.
    if (stream > 0) {
        if (write_standard_stream(stream, "", 0)) return true;
        problem = results_file_error_text();
        return false;
    }
    std::error_code error;
    if (std::filesystem::is_directory(name, error)) {
        problem = "it is a directory";
        return false;
    }
    if (!whole_file_writable(name.c_str())) {
        problem = results_file_error_text();
        return false;
    }
    return true;
}

bool AtomicFile::commit(const std::string& text, std::string& problem)
{
    return write_file_whole(name_, text, problem);
}

bool write_file_whole(const std::string& name, const std::string& text, std::string& problem)
{
    const int stream = standard_stream_named(name.c_str());
    if (stream == 0) {
        problem = standard_input_problem;
        return false;
    }
    const bool written = stream > 0 ? write_standard_stream(stream, text.data(), text.size())
                                    : write_whole_file(name.c_str(), text.data(), text.size());
    if (!written) problem = results_file_error_text();
    return written;
}

bool same_file(const std::string& first, const std::string& second)
{
    return same_output_file(first.c_str(), second.c_str());
}

}  // namespace whetstone
