// The console: the standard streams at start, the key wait at the end of
// the standard run, and what the program asks of a terminal.
#include "platform/platform.h"
#include "platform/posix/posix_shared.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace whetstone {

using posix::closed_at_start;
using posix::ending_signal_count;
using posix::ending_signals;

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

bool standard_stream_is_terminal(StandardStream stream)
{
    const int descriptor = stream == StandardStream::input    ? STDIN_FILENO
                           : stream == StandardStream::output ? STDOUT_FILENO
                                                              : STDERR_FILENO;
    return isatty(descriptor) == 1;
}

void standard_input_as_bytes() {}

const char* standard_input_unreadable()
{
    struct stat status;
    if (closed_at_start[0] || fstat(STDIN_FILENO, &status) != 0) return "it was closed";
    return S_ISDIR(status.st_mode) ? "it is a directory" : "";
}

bool standard_error_terminal_size(int& rows, int& columns)
{
    struct winsize size {};
    if (isatty(STDERR_FILENO) != 1 || ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return false;
    rows = size.ws_row;
    columns = size.ws_col;
    return rows > 0 && columns > 0;
}
}  // namespace whetstone
