#include "atomic_file.h"
#include "../platform/platform.h"

#include <filesystem>
#include <system_error>

bool is_standard_output_name(const std::string& name)
{
    return name == "-";
}

bool AtomicFile::prepare(const std::string& name, std::string& problem)
{
    name_ = name;
    if (is_standard_output_name(name)) return true;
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
    const bool written = is_standard_output_name(name)
                             ? write_standard_output(text.data(), text.size())
                             : write_whole_file(name.c_str(), text.data(), text.size());
    if (!written) problem = results_file_error_text();
    return written;
}

bool same_file(const std::string& first, const std::string& second)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(first, error) && fs::exists(second, error)) {
        const bool same = fs::equivalent(first, second, error);
        if (!error) return same;
    }
    const fs::path a = fs::weakly_canonical(fs::absolute(first, error), error);
    const fs::path b = fs::weakly_canonical(fs::absolute(second, error), error);
    return a.lexically_normal() == b.lexically_normal();
}
