// The results file: opened for appending, each report appended whole or
// not at all.
#include "platform/platform.h"
#include "platform/posix/posix_shared.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace whetstone {

using posix::last_error;
using posix::open_without_waiting;
using posix::standard_stream_descriptor;

namespace {

// The names the open results files were opened by, so that each append can
// check that the name still leads to the file: an editor's save replaces
// it, `sed -i` too, and a report written to the old one would be lost.
struct NamedFile {
    int handle = -1;
    std::string name;
};
NamedFile named_files[8];

// The reason a UTF-16 results file is refused; no call of the system fails
// with it otherwise.
const int utf16_refused = EILSEQ;

const int append_flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A read-only look at the file `handle` writes to, by its name: its first
// two bytes and its last one (-1 each where there are none). Nothing is
// known when the name leads elsewhere or the file cannot be read.
struct Ends {
    int first = -1, second = -1, last = -1;
};
Ends ends_of(int handle, const char* name)
{
    Ends ends;
    struct stat written, read;
    const int reader = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (reader < 0) return ends;
    if (fstat(handle, &written) == 0 && fstat(reader, &read) == 0 && same_file(written, read) &&
        S_ISREG(read.st_mode)) {
        unsigned char bytes[2];
        const ssize_t got = pread(reader, bytes, 2, 0);
        if (got >= 1) ends.first = bytes[0];
        if (got == 2) ends.second = bytes[1];
        if (read.st_size > 0 && pread(reader, bytes, 1, read.st_size - 1) == 1)
            ends.last = bytes[0];
    }
    close(reader);
    return ends;
}

bool utf16_marked(const Ends& ends)
{
    return (ends.first == 0xFF && ends.second == 0xFE) ||
           (ends.first == 0xFE && ends.second == 0xFF);
}

NamedFile* named(int handle)
{
    for (NamedFile& file : named_files)
        if (file.handle == handle) return &file;
    return nullptr;
}

// When the name no longer leads to the open file (replaced, or removed),
// the file the name leads to now takes the handle's place, created when
// missing: the report goes where the name says. False, with the reason,
// when the name leads nowhere (its folder removed).
bool follow_name(int handle)
{
    NamedFile* file = named(handle);
    if (!file) return true;
    struct stat open_now, by_name;
    if (fstat(handle, &open_now) != 0) {
        last_error = errno;
        return false;
    }
    if (stat(file->name.c_str(), &by_name) == 0 && same_file(open_now, by_name)) return true;
    const int reopened = open_without_waiting(file->name.c_str(), append_flags);
    if (reopened < 0) return false;
    const bool moved = dup2(reopened, handle) == handle && fcntl(handle, F_SETFD, FD_CLOEXEC) == 0;
    if (!moved) last_error = errno;
    close(reopened);
    return moved;
}

}  // namespace

// Opened without waiting (open_without_waiting): a FIFO with no reader
// fails before the run starts. A UTF-16 file (as Notepad's "Unicode" or
// PowerShell's Out-File writes one) is refused: a report appended in UTF-8
// would be neither its text nor readable.
int results_file_open(const char* name)
{
    const int stream = standard_stream_named(name);
    if (stream == 1 || stream == 2) {
        const int descriptor = standard_stream_descriptor(stream);
        const int handle = descriptor < 0 ? -1 : fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        if (handle < 0 && descriptor >= 0) last_error = errno;
        return handle;
    }
    const int handle = open_without_waiting(name, append_flags);
    if (handle < 0) return handle;
    if (utf16_marked(ends_of(handle, name))) {
        close(handle);
        last_error = utf16_refused;
        return -1;
    }
    for (NamedFile& file : named_files)
        if (file.handle < 0) {
            file.handle = handle;
            file.name = name;
            break;
        }
    return handle;
}

namespace {

// Where this run's bytes lie in a regular file: with O_APPEND each write
// lands at the end of the file and leaves the offset just after its bytes.
struct Appended {
    off_t start = -1;   // offset of the first byte written
    off_t end = -1;     // offset after the last
    bool whole = true;  // false when another writer's bytes came in between
};

void note_write(int handle, ssize_t written, Appended& appended)
{
    const off_t after = lseek(handle, 0, SEEK_CUR);
    if (after < 0) {
        appended.whole = false;
        return;
    }
    const off_t start = after - written;
    if (appended.start < 0) {
        appended.start = start;
    } else if (start != appended.end) {
        appended.whole = false;
    }
    appended.end = after;
}

// A write that failed part way: cuts the file back to where this run's bytes
// began, but only when they are all together at the end of the file, so
// nothing that another writer appended since is ever cut.
void take_back(int handle, const Appended& appended)
{
    struct stat now;
    if (!appended.whole || appended.start < 0) return;
    if (fstat(handle, &now) != 0 || now.st_size != appended.end) return;
    while (ftruncate(handle, appended.start) != 0 && errno == EINTR) {
    }
}

// Reserves the report's blocks past the end of the file before anything is
// written, where the file system can: a disk without room then fails here,
// with the file untouched. Elsewhere the write itself finds out.
bool reserve(int handle, const struct stat& status, size_t size)
{
#if defined(__linux__)
    if (fallocate(handle, FALLOC_FL_KEEP_SIZE, status.st_size, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT)) {
        last_error = errno;
        return false;
    }
#else
    (void)handle;
    (void)status;
    (void)size;
#endif
    return true;
}

}  // namespace

// One write call appends the whole report at the end of the file (O_APPEND),
// so reports of runs that close at the same moment do not interleave. A
// report that fits only in part leaves nothing: its room is reserved first,
// and bytes that a failing write stored after all are taken back.
bool results_file_append(int handle, const char* report, size_t report_size)
{
    if (!follow_name(handle)) return false;
    // A report starts on a line of its own, after a last line without its
    // line break too (an editor that adds none).
    const NamedFile* file = named(handle);
    std::string joined;
    const char* bytes = report;
    size_t size = report_size;
    if (file && report_size > 0) {
        const int last = ends_of(handle, file->name.c_str()).last;
        if (last >= 0 && last != '\n') {
            joined = "\r\n" + std::string(report, report_size);
            bytes = joined.data();
            size = joined.size();
        }
    }
    struct stat status;
    const bool regular = fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
    if (regular && size > 0 && !reserve(handle, status, size)) return false;
    Appended appended;
    while (size > 0) {
        const ssize_t written = write(handle, bytes, size);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) continue;
            last_error = written < 0 ? errno : EIO;
            if (regular) take_back(handle, appended);
            return false;
        }
        if (regular) note_write(handle, written, appended);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool results_file_close(int handle)
{
    if (NamedFile* file = named(handle)) *file = NamedFile();
    if (close(handle) != 0) {
        last_error = errno;
        return false;
    }
    return true;
}

const char* results_file_error_text()
{
    if (last_error == utf16_refused)
        return "the file is UTF-16 text, and reports are appended in UTF-8 (save it as UTF-8 "
               "first)";
    return std::strerror(last_error);
}
}  // namespace whetstone
