// Files the program replaces whole: written beside the target and renamed
// over it, or rewritten where they are (devices, FIFOs, sockets, files with
// several hard links); and the names that lead to a standard stream.
#include "platform/platform.h"
#include "platform/posix/posix_shared.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace whetstone {

using posix::last_error;
using posix::open_without_waiting;
using posix::standard_stream_descriptor;
using posix::write_all;

bool replace_file(const char* from, const char* to)
{
    if (rename(from, to) != 0) {
        last_error = errno;
        return false;
    }
    return true;
}

namespace {

std::string folder_of(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Each name a name leads to, hop by hop through its symbolic links, the name
// itself first; `visit` returns true to stop there.
template <typename Visit>
std::string follow_links(const char* name, Visit visit)
{
    std::string path = name;
    for (int hop = 0; hop < 40 && !visit(path); ++hop) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        if (length < 0) break;
        link[length] = '\0';
        const std::string::size_type slash = path.rfind('/');
        path = link[0] == '/' || slash == std::string::npos ? std::string(link)
                                                            : path.substr(0, slash + 1) + link;
    }
    return path;
}

std::string real_name(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// The file a name leads to: through every symbolic link, to the file itself,
// which need not exist yet (a dangling link names the file to create, in
// its folder's own real place).
std::string followed_name(const char* name)
{
    std::string followed = real_name(name);
    if (!followed.empty()) return followed;
    const std::string path = follow_links(name, [](const std::string&) { return false; });
    const std::string folder = real_name(folder_of(path));
    const std::string::size_type slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder.empty() ? path : (folder == "/" ? "" : folder) + "/" + base;
}

// The standard stream a path names directly, or -1.
int stream_of_path(const std::string& path)
{
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), own}) {
        if (path.size() == folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
            path.back() >= '0' && path.back() <= '2')
            return path.back() - '0';
    }
    return -1;
}

// Whether the file is written where it is rather than replaced: a device,
// FIFO or socket is never renamed over, and a file with several hard links
// is rewritten in place, so that every one of its names sees the new
// content; a rename would give this name a new file and leave the others
// silently holding the old one.
bool written_in_place(const struct stat& status)
{
    return !S_ISREG(status.st_mode) || status.st_nlink > 1;
}

int open_in_place(const std::string& target, const struct stat& status)
{
    if (S_ISSOCK(status.st_mode)) {
        const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (descriptor < 0 || target.size() >= sizeof address.sun_path) {
            last_error = descriptor < 0 ? errno : ENAMETOOLONG;
            if (descriptor >= 0) close(descriptor);
            return -1;
        }
        std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
        if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            last_error = errno;
            close(descriptor);
            return -1;
        }
        return descriptor;
    }
    return open_without_waiting(target.c_str(), O_WRONLY | O_CLOEXEC);
}

bool read_all(int descriptor, std::string& content)
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(descriptor, chunk, sizeof chunk);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            last_error = errno;
            return false;
        }
        content.append(chunk, static_cast<size_t>(got));
    }
}

bool write_all_at_start(int descriptor, const char* bytes, size_t size)
{
    return lseek(descriptor, 0, SEEK_SET) == 0 ? write_all(descriptor, bytes, size)
                                               : (last_error = errno, false);
}

// A file with several hard links, rewritten where it is, so that every name
// keeps seeing it. Nothing is cut before the new content is known to fit:
// the blocks it needs are reserved first (a full disk fails there, with the
// file untouched), the new bytes then go over the old ones and the file is
// cut to their length last. Should a write still fail, the old content,
// read before anything changed, is put back.
bool rewrite_in_place(const std::string& target, const char* bytes, size_t size)
{
    const int descriptor = open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) {
        last_error = errno;
        return false;
    }
    std::string old;
    bool done = read_all(descriptor, old);
#if defined(__linux__)
    if (done && size > 0 &&
        fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        last_error = errno;
        done = false;
    }
#endif
    if (done) {
        done = write_all_at_start(descriptor, bytes, size);
        if (done && ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
            last_error = errno;
            done = false;
        }
        if (!done) {
            const int reason = last_error;
            if (write_all_at_start(descriptor, old.data(), old.size()))
                (void)ftruncate(descriptor, static_cast<off_t>(old.size()));
            last_error = reason;
        }
    }
    if (close(descriptor) != 0 && done) {
        last_error = errno;
        done = false;
    }
    return done;
}

// A new temporary file in `folder`, with a short name of fixed length, so
// that it fits wherever the target's own name fits.
int make_temporary(const std::string& folder, std::string& temporary)
{
    temporary = folder + "/.whet-XXXXXX";
    const int descriptor = mkstemp(&temporary[0]);
    if (descriptor < 0) last_error = errno;
    return descriptor;
}

}  // namespace

bool whole_file_writable(const char* name)
{
    const std::string target = followed_name(name);
    struct stat status;
    if (stat(target.c_str(), &status) != 0 && errno != ENOENT) {
        last_error = errno;
        return false;
    }
    if (stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            last_error = EISDIR;
            return false;
        }
        // A file the user may not write is refused, whether it would be
        // written in place or replaced (as the results file is, by its open);
        // so is an immutable one, which no one may replace.
        if (access(target.c_str(), W_OK) != 0) {
            last_error = errno;
            return false;
        }
        // A socket takes the document only while something listens on it.
        if (S_ISSOCK(status.st_mode)) {
            const int descriptor = open_in_place(target, status);
            if (descriptor < 0) return false;
            close(descriptor);
            return true;
        }
        if (written_in_place(status)) return true;
    }
    std::string temporary;
    const int descriptor = make_temporary(folder_of(target), temporary);
    if (descriptor < 0) return false;
    close(descriptor);
    unlink(temporary.c_str());
    return true;
}

namespace {

// Every signal that ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) held
// back while it lives: a second Ctrl-C, or a closed terminal, during the
// write then ends the program just after it, rather than in the middle with
// a temporary file left behind.
class EndingSignalsHeld {
public:
    EndingSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : posix::ending_signals) sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

}  // namespace

bool write_whole_file(const char* name, const char* bytes, size_t size)
{
    const std::string target = followed_name(name);
    struct stat status;
    const bool exists = stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) {
        last_error = errno;
        return false;
    }
    if (exists && S_ISDIR(status.st_mode)) {
        last_error = EISDIR;
        return false;
    }
    if (exists && S_ISREG(status.st_mode) && written_in_place(status))
        return rewrite_in_place(target, bytes, size);
    if (exists && written_in_place(status)) {
        const int descriptor = open_in_place(target, status);
        if (descriptor < 0) return false;
        bool written = write_all(descriptor, bytes, size);
        if (close(descriptor) != 0 && written) {
            last_error = errno;
            written = false;
        }
        return written;
    }
    EndingSignalsHeld held;  // from the temporary file's making to its rename
    std::string temporary;
    const int descriptor = make_temporary(folder_of(target), temporary);
    if (descriptor < 0) return false;
    // The replaced file's permission bits, and as root its owner, stay; a new
    // file gets the usual bits for the umask (mkstemp's are 0600).
    mode_t mode;
    if (exists) {
        mode = status.st_mode & 07777;
        if (geteuid() == 0 && fchown(descriptor, status.st_uid, status.st_gid) != 0) {
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool done = fchmod(descriptor, mode) == 0 || (last_error = errno, false);
    done = done && write_all(descriptor, bytes, size);
    if (close(descriptor) != 0 && done) {
        last_error = errno;
        done = false;
    }
    if (done && rename(temporary.c_str(), target.c_str()) != 0) {
        last_error = errno;
        done = false;
    }
    if (!done) unlink(temporary.c_str());
    return done;
}

int standard_stream_named(const char* name)
{
    if (std::strcmp(name, "-") == 0) return 1;
    if (name[0] == '\0') return -1;
    int stream = -1;
    follow_links(name, [&stream](const std::string& path) {
        std::error_code error;
        const std::string absolute =
            std::filesystem::absolute(path, error).lexically_normal().string();
        stream = error ? -1 : stream_of_path(absolute);
        return stream >= 0;
    });
    return stream;
}

bool same_output_file(const char* first, const char* second)
{
    const int stream = standard_stream_named(first);
    if (stream >= 0 || standard_stream_named(second) >= 0)
        return stream == standard_stream_named(second);
    const std::string a = followed_name(first), b = followed_name(second);
    struct stat one, other;
    if (stat(a.c_str(), &one) == 0 && stat(b.c_str(), &other) == 0)
        return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    std::error_code error;
    return std::filesystem::absolute(a, error).lexically_normal() ==
           std::filesystem::absolute(b, error).lexically_normal();
}

bool write_standard_stream(int stream, const char* bytes, size_t size)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int descriptor = standard_stream_descriptor(stream);
    return descriptor >= 0 && write_all(descriptor, bytes, size);
}
}  // namespace whetstone
