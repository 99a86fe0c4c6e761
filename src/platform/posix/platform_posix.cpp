#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace whetstone {

namespace {
int last_error;
// The standard streams that were closed when the program started, whose
// descriptors now lead to the null device.
bool closed_at_start[3];

// The descriptor that writes to a standard stream; -1 for one that was
// closed at start.
int standard_stream_descriptor(int stream)
{
    if (stream < 0 || stream > 2 || closed_at_start[stream]) {
        last_error = EBADF;
        return -1;
    }
    return stream;
}

// O_NONBLOCK for the open only: a FIFO without a reader then fails at once
// (ENXIO) instead of waiting for one, forever if none comes; every write
// after it blocks as usual.
int open_without_waiting(const char* name, int flags)
{
    const int descriptor = open(name, flags | O_NONBLOCK, 0644);
    if (descriptor < 0) {
        last_error = errno;
        return -1;
    }
    const int status_flags = fcntl(descriptor, F_GETFL);
    if (status_flags < 0 || fcntl(descriptor, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        last_error = errno;
        close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

void prepare_console()
{
    signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit (ulimit -f) the report's write must fail, and be
    // taken back, rather than end the run with half a report in the file.
    signal(SIGXFSZ, SIG_IGN);
    // A standard stream closed at start would leave its descriptor free for
    // the results file, which would then receive the console text.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
            closed_at_start[descriptor] = true;
            const int null_device = open("/dev/null", O_RDWR);
            if (null_device >= 0 && null_device != descriptor) {
                dup2(null_device, descriptor);
                close(null_device);
            }
        }
    }
}

namespace {

// The terminal's modes from before the key wait, for the signal handler.
termios terminal_before_wait;
const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];

// A signal that ends the program during the key wait: the terminal gets its
// modes back (tcsetattr may be called in a handler), then the signal ends the
// program as it would have without the handler, so a shell sees 130, 143 or
// 129. SA_RESETHAND has already put back the default action, and SA_NODEFER
// leaves the signal unblocked, so raising it ends the program here.
void restore_terminal_and_end(int signal_number)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal_before_wait);
    raise(signal_number);
}

}  // namespace

void wait_for_key_if_console()
{
    if (!isatty(STDIN_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &terminal_before_wait) != 0) return;
    // The handlers go in before the modes change; a signal the program was
    // started to ignore (nohup) stays ignored.
    struct sigaction ending = {};
    ending.sa_handler = restore_terminal_and_end;
    ending.sa_flags =
        static_cast<int>(SA_RESETHAND | SA_NODEFER);  // unsigned flags in an int field
    sigemptyset(&ending.sa_mask);
    struct sigaction before[ending_signal_count];
    for (int k = 0; k < ending_signal_count; ++k) {
        sigaction(ending_signals[k], nullptr, &before[k]);
        if (before[k].sa_handler != SIG_IGN) sigaction(ending_signals[k], &ending, nullptr);
    }
    termios raw = terminal_before_wait;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal_before_wait);
    for (int k = 0; k < ending_signal_count; ++k) sigaction(ending_signals[k], &before[k], nullptr);
}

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

bool standard_stream_is_terminal(StandardStream stream)
{
    const int descriptor = stream == StandardStream::input    ? STDIN_FILENO
                           : stream == StandardStream::output ? STDOUT_FILENO
                                                              : STDERR_FILENO;
    return isatty(descriptor) == 1;
}

void standard_input_as_bytes() {}

bool standard_error_terminal_size(int& rows, int& columns)
{
    struct winsize size {};
    if (isatty(STDERR_FILENO) != 1 || ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return false;
    rows = size.ws_row;
    columns = size.ws_col;
    return rows > 0 && columns > 0;
}

namespace {

char terminal_restore[128];
volatile sig_atomic_t terminal_restore_size = 0;

// Async-signal-safe: write(2) alone.
void write_terminal_restore()
{
    const sig_atomic_t size = terminal_restore_size;
    if (size > 0 && write(STDERR_FILENO, terminal_restore, size_t(size)) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
}

// As restore_terminal_and_end: the default action is back (SA_RESETHAND)
// and the signal unblocked (SA_NODEFER), so raising it ends the program.
void write_terminal_restore_and_end(int signal_number)
{
    write_terminal_restore();
    raise(signal_number);
}

}  // namespace

void set_terminal_restore_text(const char* text)
{
    terminal_restore_size = 0;
    if (text == nullptr || text[0] == '\0') return;
    const size_t size = std::min(std::strlen(text), sizeof terminal_restore);
    // Written out by its size, never read as a C string.
    std::memcpy(terminal_restore, text, size);  // NOLINT(bugprone-not-null-terminated-result)
    terminal_restore_size = sig_atomic_t(size);
    // A signal the program was started to ignore (nohup), or that another
    // handler already notes, stays as it is.
    for (int signal_number : ending_signals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = write_terminal_restore_and_end;
        action.sa_flags =
            static_cast<int>(SA_RESETHAND | SA_NODEFER);  // unsigned flags in an int field
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

void host_name(char* out, size_t size)
{
    if (size == 0) return;
    if (gethostname(out, size) != 0) out[0] = '\0';
    out[size - 1] = '\0';
}

void own_executable_name(char* out, size_t size)
{
    if (size == 0) return;
    std::snprintf(out, size, "%s", "/proc/self/exe");
}

namespace {

char ending_before[512];
char ending_after[512];

// Only write, signal and raise: what a handler may call.
extern "C" void say_and_end(int signal_number)
{
    const char* name = signal_number == SIGINT    ? "SIGINT"
                       : signal_number == SIGTERM ? "SIGTERM"
                                                  : "SIGHUP";
    for (const char* part : {static_cast<const char*>(ending_before), name,
                             static_cast<const char*>(ending_after), "\n"}) {
        const ssize_t ignored = write(STDERR_FILENO, part, strlen(part));
        (void)ignored;
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

void say_when_ended_by_signal(const char* before, const char* after)
{
    std::snprintf(ending_before, sizeof ending_before, "%s", before);
    std::snprintf(ending_after, sizeof ending_after, "%s", after);
    struct sigaction action {};
    action.sa_handler = say_and_end;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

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

bool write_all(int descriptor, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) continue;
            last_error = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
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

// SIGINT and SIGTERM held back while it lives: a second Ctrl-C during the
// write then ends the program just after it, rather than in the middle
// with a temporary file left behind.
class EndingSignalsHeld {
public:
    EndingSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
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

namespace {

volatile sig_atomic_t noted_interruption = 0;

extern "C" void note_interruption(int signal_number)
{
    if (noted_interruption != 0) {
        write_terminal_restore();
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    noted_interruption = signal_number;
}

}  // namespace

void watch_interruptions()
{
    struct sigaction action {};
    action.sa_handler = note_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruption_signal()
{
    return noted_interruption;
}

void end_by_signal(int signal_number)
{
    std::fflush(stdout);
    std::fflush(stderr);
    write_terminal_restore();
    signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

}  // namespace whetstone
