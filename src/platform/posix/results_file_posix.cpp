// The results file: opened for appending, each report appended whole or
// not at all.
#include "platform/platform.h"
#include "platform/posix/posix_shared.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace whetstone {

using posix::last_error;
using posix::open_without_waiting;
using posix::standard_stream_descriptor;

// Opened without waiting (open_without_waiting): a FIFO with no reader
// fails before the run starts.
int results_file_open(const char* name)
{
    const int stream = standard_stream_named(name);
    if (stream == 1 || stream == 2) {
        const int descriptor = standard_stream_descriptor(stream);
        const int handle = descriptor < 0 ? -1 : fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        if (handle < 0 && descriptor >= 0) last_error = errno;
        return handle;
    }
    return open_without_waiting(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC);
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
bool results_file_append(int handle, const char* bytes, size_t size)
{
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
    if (close(handle) != 0) {
        last_error = errno;
        return false;
    }
    return true;
}

const char* results_file_error_text()
{
    return std::strerror(last_error);
}
}  // namespace whetstone
