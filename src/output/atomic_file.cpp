#include "atomic_file.h"
#include "../platform/platform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

void AtomicFile::choose_temporary(const std::string& name)
{
    name_ = name;
    std::random_device random;
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temporary_ = name + suffix;
}

bool AtomicFile::prepare(const std::string& name, std::string& problem)
{
    std::error_code error;
    if (std::filesystem::is_directory(name, error)) {
        problem = "it is a directory";
        return false;
    }
    choose_temporary(name);
    const std::string temporary = temporary_;
    if (!open(problem)) return false;
    discard();
    temporary_ = temporary;
    return true;
}

bool AtomicFile::commit(const std::string& text, std::string& problem)
{
    if (!open(problem)) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    written = std::fflush(file_) == 0 && written;
    if (!written) problem = std::strerror(errno);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && !closed) problem = std::strerror(errno);
    if (!written || !closed) return false;
    if (!replace_file(temporary_.c_str(), name_.c_str())) {
        problem = results_file_error_text();
        return false;
    }
    temporary_.clear();
    return true;
}

void AtomicFile::discard()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
}

bool AtomicFile::open(std::string& problem)
{
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) {
        problem = std::strerror(errno);
        temporary_.clear();
        return false;
    }
    return true;
}

bool write_file_whole(const std::string& name, const std::string& text, std::string& problem)
{
    AtomicFile file;
    file.choose_temporary(name);
    return file.commit(text, problem);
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
