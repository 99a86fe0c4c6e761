// Files the program replaces whole (the JSON document, the chart): written to
// a temporary file beside the final name and renamed over it once complete,
// so that a reader sees the old file or the new one, never part of either,
// and an interrupted run leaves nothing behind.
#pragma once

#include <cstdio>
#include <string>

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { discard(); }

    // Checks, before anything is measured, that `name` can be written: it is
    // no directory, and the temporary file can be made (and is removed again).
    // Otherwise false, with `problem` saying why.
    bool prepare(const std::string& name, std::string& problem);

    // Writes `text` to the temporary file of the prepared name and puts it in
    // the name's place. Otherwise false, with `problem` saying why; the
    // temporary file goes when the object does.
    bool commit(const std::string& text, std::string& problem);

    // Removes the temporary file, if any.
    void discard();

private:
    void choose_temporary(const std::string& name);
    bool open(std::string& problem);

    std::string name_;
    std::string temporary_;
    FILE* file_ = nullptr;

    friend bool write_file_whole(const std::string&, const std::string&, std::string&);
};

// `text` as the whole of the file `name`, through a temporary file as above,
// without the checks of prepare(). Otherwise false, with `problem` saying why.
bool write_file_whole(const std::string& name, const std::string& text, std::string& problem);

// Whether two names lead to the same file, existing or to be created.
bool same_file(const std::string& first, const std::string& second);
