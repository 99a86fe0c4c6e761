// Signals: the terminal's restore text written on the way out, the line
// said when a signal ends a run, and interruptions noted to be handled
// between runs.
#include "platform/platform.h"
#include "platform/posix/posix_shared.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace whetstone {

using posix::ending_signals;

namespace {

char terminal_restore[128];
volatile sig_atomic_t terminal_restore_size = 0;

}  // namespace

// Async-signal-safe: write(2) alone.
void posix::write_terminal_restore()
{
    const sig_atomic_t size = terminal_restore_size;
    if (size > 0 && write(STDERR_FILENO, terminal_restore, size_t(size)) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
}

namespace {

using posix::write_terminal_restore;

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

void watch_interruptions(bool hangup_too)
{
    struct sigaction action {};
    action.sa_handler = note_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction hangup {};
    if (hangup_too && sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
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
