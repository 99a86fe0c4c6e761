// Files the program replaces whole (the JSON document, the chart), through
// write_whole_file of the platform layer: a reader sees the old file or the
// new one, never part of either; symbolic links are followed to the file they
// name, devices, FIFOs and sockets are written rather than replaced, and a
// replaced file keeps its permissions. The name "-", and every name that
// leads to the program's own standard output or error (/dev/stdout,
// /proc/self/fd/1, ...), is that stream; standard input is refused.
#pragma once

#include "failure.h"

#include <filesystem>
#include <string>

namespace whetstone {

class AtomicFile {
public:
    // Checks, before anything is measured, that `name` can be written: it is
    // no directory, an existing file is one the user may write (and, a
    // socket, one something listens on), its folder takes a new file, and a
    // standard stream was open when the program started. Otherwise the
    // failure, its message saying why.
    Fallible prepare(const std::string& name);

    // Writes `text` as the whole of the prepared name. Otherwise the failure,
    // its message saying why, and nothing left behind. A file that something
    // else wrote under the name since prepare (two runs given one --json) is
    // replaced all the same, and a line on standard error says so.
    Fallible commit(const std::string& text) const;

private:
    // The file under the name when prepared: whether there was one, and when
    // it was last written.
    struct Seen {
        bool exists = false;
        std::filesystem::file_time_type written{};
        bool operator==(const Seen& other) const
        {
            return exists == other.exists && (!exists || written == other.written);
        }
    };
    static Seen seen(const std::string& name);

    std::string name_;
    Seen at_prepare_;
};

// The name that stands for standard output.
bool is_standard_output_name(const std::string& name);

// `text` as the whole of the file `name`, as above, without the checks of
// prepare(). Otherwise the failure, its message saying why.
Fallible write_file_whole(const std::string& name, const std::string& text);

// Whether two names lead to the same file, existing or to be created: through
// symbolic links (dangling ones included) and hard links; two names of one
// standard stream too.
bool same_file(const std::string& first, const std::string& second);

}  // namespace whetstone
