// What the POSIX layer's files share, and the names of the host and of the
// program's own file.
#include "platform/platform.h"
#include "platform/posix/posix_shared.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace whetstone {

namespace posix {

// Keeps the error number and the closed-stream flags that the layer shares, with small wrappers
// over open, fcntl and write that record why they failed. last_error is not cleared on success, so
// it has meaning only right after a failure.
int last_error;
bool closed_at_start[3];

int standard_stream_descriptor(int stream)
{
    if (stream < 0 || stream > 2 || closed_at_start[stream]) {
        last_error = EBADF;
        return -1;
    }
    return stream;
}

int open_without_waiting(const char* name, int flags)
{
    const int descriptor = open(name, flags | O_NONBLOCK, 0644);
    if (descriptor < 0) {
        last_error = errno;
        return -1;
    }
    const int status_flags = fcntl(descriptor, F_GETFL);
    if (status_flags < 0 || fcntl(descriptor, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        // Saved before close, which can change errno.
        last_error = errno;
        close(descriptor);
        return -1;
    }
    return descriptor;
}

bool write_all(int descriptor, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written <= 0) {
            // Interrupted before a byte was written: the same bytes are tried again.
            if (written < 0 && errno == EINTR) continue;
            // A write that returns 0 sets no errno, so EIO stands for it.
            last_error = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace posix

void host_name(char* out, size_t size)
{
    if (size == 0) return;
    if (gethostname(out, size) != 0) out[0] = '\0';
    // A name cut to fit may come back without a terminator.
    out[size - 1] = '\0';
}

void own_executable_name(char* out, size_t size)
{
    if (size == 0) return;
    std::snprintf(out, size, "%s", "/proc/self/exe");
}
}  // namespace whetstone
