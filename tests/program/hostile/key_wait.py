#!/usr/bin/env python3
"""The failure path's wait for a key, at a real terminal.

With Whets.txt a directory the program prints the banner and the two failure
texts, says on standard error which file failed and why, then waits for one
key read without echo: its terminal is switched out of line mode with echo
off, it stays waiting, and the wait ends in one of the ways of the table:

- one key (no Enter) ends it with status 1, the key never shown;
- SIGINT, SIGTERM or SIGHUP ends it as that signal ends a program (a shell
  shows 130, 143 or 129);
- with standard output sent to a file, the file holds the console text while
  the terminal shows the reason and the prompt, and one key ends it.

Whichever way it ends, the terminal's modes are left exactly as they were.

Usage: key_wait.py PROGRAM WORK_DIR
"""
import os
import shutil
import signal
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from pty_reading import read_until, start_at_terminal, wait_for_exit  # noqa: E402

CONSOLE = (b"\r\n Double Precision C/C++ Whetstone Benchmark Optimised \r\n\r\n"
           b"Cannot open results file \r\n\r\n")
REASON = b"whetstone: cannot open results file Whets.txt: Is a directory\r\n"
PROMPT = b"Press any key\r\n"

# name, how the wait is ended (a key or a signal), whether standard output
# goes to a file, what the terminal shows before the wait.
CASES = [
    ("key", None, False, CONSOLE + REASON + PROMPT),
    ("SIGINT", signal.SIGINT, False, CONSOLE + REASON + PROMPT),
    ("SIGTERM", signal.SIGTERM, False, CONSOLE + REASON + PROMPT),
    ("SIGHUP", signal.SIGHUP, False, CONSOLE + REASON + PROMPT),
    ("stdout to a file", None, True, REASON + PROMPT),
    ("stdout to a file, SIGTERM", signal.SIGTERM, True, REASON + PROMPT),
]
failures = []


def fail(why):
    print("FAIL [%s]: %s" % (case_name, why), flush=True)
    failures.append(why)


case_name = ""


def line_mode_and_echo(fd):
    lflag = termios.tcgetattr(fd)[3]
    return bool(lflag & termios.ICANON), bool(lflag & termios.ECHO)


def status_text(status):
    if os.WIFEXITED(status):
        return "exit status %d" % os.WEXITSTATUS(status)
    return "signal %d" % os.WTERMSIG(status)


def drive(pid, terminal, ending, shown_before):
    """Checks what the terminal shows, how the program waits and how it ends."""
    before = termios.tcgetattr(terminal)
    shown = read_until(terminal, lambda t: t.endswith(PROMPT), 10)
    if shown != shown_before:
        fail("the terminal shows %r, expected %r" % (shown, shown_before))

    # The key is read once the terminal has left line mode with echo off.
    end = time.monotonic() + 5
    while line_mode_and_echo(terminal) != (False, False) and time.monotonic() < end:
        time.sleep(0.02)
    mode = line_mode_and_echo(terminal)
    if mode != (False, False):
        fail("while waiting, line mode %s and echo %s: a key would be echoed or wait for Enter"
             % mode)

    more = read_until(terminal, lambda t: False, 0.5)
    if os.waitpid(pid, os.WNOHANG)[0] == pid:
        fail("the program ended without waiting for a key")
        return
    if more:
        fail("printed %r while waiting" % more)

    if ending is None:
        os.write(terminal, b"k")  # one key, no Enter
    else:
        os.kill(pid, ending)
    after = read_until(terminal, lambda t: False, 1.0)
    status = wait_for_exit(pid, 5)
    if status is None:
        fail("the program did not end (waiting for a whole line?)")
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return
    if b"k" in after:
        fail("the key was echoed: %r" % after)
    elif after:
        fail("printed %r after the wait" % after)
    if ending is None:
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 1:
            fail("ended with %s, expected exit status 1" % status_text(status))
    elif not os.WIFSIGNALED(status) or os.WTERMSIG(status) != ending:
        fail("ended with %s, expected to be ended by signal %d" % (status_text(status), ending))
    now = termios.tcgetattr(terminal)
    if now != before:
        fail("the terminal's modes changed: line mode %s and echo %s (local flags %#o, were %#o)"
             % (line_mode_and_echo(terminal) + (now[3], before[3])))


def run_case(program, work, ending, stdout_to_file, shown_before):
    console_file = os.path.join(work, "console.txt")

    def stdout_to(name):
        out = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(out, 1)
        os.close(out)

    pid, terminal = start_at_terminal(
        program, [], work, (lambda: stdout_to(console_file)) if stdout_to_file else None)
    try:
        drive(pid, terminal, ending, shown_before)
    finally:
        os.close(terminal)
    if stdout_to_file:
        with open(console_file, "rb") as file:
            written = file.read()
        expected = CONSOLE.replace(b"\r\n", b"\n") + PROMPT.replace(b"\r\n", b"\n")
        if written != expected:
            fail("standard output's file holds %r, expected %r" % (written, expected))


def main():
    global case_name
    program = os.path.abspath(sys.argv[1])
    work = os.path.join(sys.argv[2], "key_wait")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "Whets.txt"))

    for name, ending, stdout_to_file, shown_before in CASES:
        case_name = name
        count = len(failures)
        run_case(program, work, ending, stdout_to_file, shown_before)
        print("%s: %s" % (name, "ok" if len(failures) == count else "FAILED"), flush=True)

    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("the key wait at a terminal: texts shown, the reason on standard error, one key "
          "without echo ends it with status 1, a signal with its own status, the terminal "
          "always restored")


if __name__ == "__main__":
    main()
