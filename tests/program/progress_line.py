#!/usr/bin/env python3
"""The progress line of a long session, at a real terminal (a pty) and not.

At a terminal of 24 rows by 80 columns, `--seconds 0.5 --repeat 3` keeps the
bottom row for its progress line: it sets the scrolling region to the rows
above, draws the line on the bottom row between runs (saving and restoring
the cursor, so the console text goes on where it was), each time a line that
fits in 79 columns, and at the end clears the row and gives the whole screen
back, before the statistics. Every escape sequence written is one of these.
Each draw comes where the console text is at the start of a line.

Nothing of it appears when the output is a pipe, with --quiet at a terminal
(which then shows nothing at all), or at a terminal whose size is not known.
A terminal resized during the session gets its region set anew at the next
line. One Ctrl-C gives the screen back before the session says it was interrupted;
a second, which ends the program at once, still gives it back.

Usage: progress_line.py PROGRAM WORK_DIR
"""
import fcntl
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time

from pty_reading import read_until, start_at_terminal, wait_for_exit

ROWS, COLUMNS = 24, 80
SETUP = b"\n\x1b7\x1b[1;23r\x1b8\x1b[1A"
DRAW = re.compile(rb"\x1b7\x1b\[24;1H([^\x1b]*)\x1b\[K\x1b8")
GIVE_BACK = b"\x1b7\x1b[24;1H\x1b[K\x1b[r\x1b8"
failures = []
case_name = ""


def fail(why):
    print("FAIL [%s]: %s" % (case_name, why), flush=True)
    failures.append(why)


def at_terminal(program, work, arguments, size, interrupt_after=None, interruptions=2,
                resize_to=None):
    """Runs the program at a new terminal; returns what it showed and its status.
    Once interrupt_after has been shown, sends SIGINT `interruptions` times,
    or with resize_to, gives the terminal that size instead."""
    def set_size():
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", size[0], size[1], 0, 0))

    pid, terminal = start_at_terminal(program, arguments, work, set_size if size else None)
    shown = b""
    if interrupt_after:
        shown = read_until(terminal, lambda text: interrupt_after in text, 60)
        if resize_to:
            fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", *resize_to, 0, 0))
            interruptions = 0
        for _ in range(interruptions):
            os.kill(pid, signal.SIGINT)
            time.sleep(0.1)
    shown += read_until(terminal, lambda text: False, 60)
    status = wait_for_exit(pid, 5)
    if status is None:
        os.kill(pid, signal.SIGKILL)
        fail("did not end")
        _, status = os.waitpid(pid, 0)
    os.close(terminal)
    return shown, status


def check_session(shown, status):
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("status %r, expected exit status 0" % status)
    if shown.count(SETUP) != 1:
        fail("the region is set %d times, expected once" % shown.count(SETUP))
    if shown.count(GIVE_BACK) != 1:
        fail("the screen is given back %d times, expected once" % shown.count(GIVE_BACK))
        return
    draws = list(DRAW.finditer(shown))
    texts = [d.group(1).decode() for d in draws]
    # The time left first, once it is known.
    expected = [r"whetstone: calibrating", r"whetstone: about \d+ s left, run 1 of 3",
                r"whetstone: about \d+ s left, run 2 of 3", r"whetstone: about \d+ s left, run 3 of 3"]
    if len(texts) != len(expected) or not all(re.match(e, t) for t, e in zip(texts, expected)):
        fail("the lines drawn are %r, expected them to start %r" % (texts, expected))
    for text in texts:
        if len(text) > COLUMNS - 1 or not re.fullmatch(r"[ -~]*", text):
            fail("%r is not plain text within %d columns" % (text, COLUMNS - 1))
    for draw in draws:
        before = shown[:draw.start()]
        if before.endswith(SETUP[1:]):  # its line break became CR LF at the terminal
            before = before[:-len(SETUP[1:])]
        if not before.endswith(b"\r\n"):
            fail("drawn in the middle of a console line: %r" % shown[draw.start() - 40:draw.end()])
    at_setup, at_end = shown.index(SETUP), shown.index(GIVE_BACK)
    if draws and not (at_setup < draws[0].start() and draws[-1].end() <= at_end):
        fail("the lines are not drawn between the region's setting and its end")
    if at_end > shown.index(b"Statistics of 3 runs"):
        fail("the statistics came before the line was gone")
    rest = DRAW.sub(b"", shown.replace(SETUP, b"").replace(GIVE_BACK, b""))
    if b"\x1b" in rest:
        fail("other escape sequences: %r" % rest[rest.index(b"\x1b") - 20:][:60])
    if rest.count(b"Loop content") != 3 or b"\r\n3 reports appended to Whets.txt\r\n" not in rest:
        fail("the console text is not whole: %r" % rest[-400:])


def a_terminal(program, work):
    check_session(*at_terminal(program, work, ["--seconds", "0.5", "--repeat", "3"],
                               (ROWS, COLUMNS)))


def a_pipe(program, work):
    piped = subprocess.run([program, "--seconds", "0.5", "--repeat", "2", "--no-results"],
                           cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=60).stdout
    if b"\x1b" in piped or b"whetstone:" in piped:
        fail("progress in a pipe: %r" % piped)
    if not piped.endswith(b"\nNo report written (--no-results)\n"):
        fail("the pipe's text ends %r" % piped[-200:])


def no_line(arguments, size, nothing_at_all):
    """The shortest session that would show a line otherwise."""
    def case(program, work):
        shown, status = at_terminal(
            program, work, ["--seconds", "0.5", "--repeat", "2", "--no-results"] + arguments, size)
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            fail("status %r, expected exit status 0" % status)
        if b"\x1b" in shown or b"whetstone:" in shown:
            fail("progress shown: %r" % shown)
        if nothing_at_all and shown:
            fail("showed %r" % shown[:200])
    return case


def two_interruptions(program, work):
    shown, status = at_terminal(program, work,
                                ["--seconds", "0.5", "--repeat", "3", "--no-results"],
                                (ROWS, COLUMNS), interrupt_after=b"run 1 of 3")
    if not os.WIFSIGNALED(status) or os.WTERMSIG(status) != signal.SIGINT:
        fail("status %r, expected to be ended by SIGINT" % status)
    if not shown.endswith(GIVE_BACK):
        fail("the screen was not given back at the end: %r" % shown[-120:])


def one_interruption(program, work):
    """One Ctrl-C: the run under way ends, the screen is given back, then the
    session says it was interrupted and ends as SIGINT does."""
    shown, status = at_terminal(program, work,
                                ["--seconds", "0.5", "--repeat", "3", "--no-results"],
                                (ROWS, COLUMNS), interrupt_after=b"run 1 of 3", interruptions=1)
    if not os.WIFSIGNALED(status) or os.WTERMSIG(status) != signal.SIGINT:
        fail("status %r, expected to be ended by SIGINT" % status)
    said = b"whetstone: interrupted after 0 of 3 runs"  # the run under way is dropped
    if shown.count(GIVE_BACK) != 1 or said not in shown or \
            shown.index(GIVE_BACK) > shown.index(said):
        fail("the screen is not given back once before %r: %r" % (said, shown[-300:]))
    if DRAW.search(shown, shown.index(GIVE_BACK) if GIVE_BACK in shown else 0):
        fail("a line drawn after the screen was given back")


def resized(program, work):
    """Resized to 30 rows during run 1: the old bottom row cleared, the region
    set anew, the next lines drawn on row 30 and that row given back."""
    shown, status = at_terminal(program, work,
                                ["--seconds", "0.5", "--repeat", "3", "--no-results"],
                                (ROWS, COLUMNS), interrupt_after=b"run 1 of 3", resize_to=(30, 100))
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("status %r, expected exit status 0" % status)
    anew = re.compile(rb"\x1b7\x1b\[24;1H\x1b\[K\x1b8\x1b7\x1b\[1;29r\x1b8\x1b7\x1b\[30;1H"
                      rb"whetstone: about \d+ s left, run 2 of 3")
    if not anew.search(shown):
        fail("the region is not set anew for 30 rows: %r" % shown[-1500:])
    if not re.search(rb"\x1b7\x1b\[30;1Hwhetstone: about \d+ s left, run 3 of 3", shown) or \
            shown.count(b"\x1b7\x1b[30;1H\x1b[K\x1b[r\x1b8") != 1 or GIVE_BACK in shown:
        fail("run 3 not drawn on row 30, or row 30 not given back once: %r" % shown[-1500:])


def dumb_terminal(program, work):
    """TERM=dumb: no escape sequence at all, no line."""
    saved = os.environ.get("TERM")
    os.environ["TERM"] = "dumb"
    try:
        no_line([], (ROWS, COLUMNS), False)(program, work)
    finally:
        if saved is None:
            del os.environ["TERM"]
        else:
            os.environ["TERM"] = saved


CASES = [
    ("a terminal", a_terminal),
    ("a pipe", a_pipe),
    ("--quiet at a terminal", no_line(["--quiet"], (ROWS, COLUMNS), True)),
    ("a terminal of unknown size", no_line([], None, False)),
    ("TERM=dumb", dumb_terminal),
    ("resized", resized),
    ("one Ctrl-C", one_interruption),
    ("two Ctrl-C", two_interruptions),
]


def main():
    global case_name
    program = os.path.abspath(sys.argv[1])
    # The pseudo-terminals here take a VT100's sequences, whatever TERM the
    # test itself was started with (a CI runner's may be dumb).
    os.environ["TERM"] = "vt100"
    # The verdict's colour is another sequence, held by its own test.
    os.environ["NO_COLOR"] = "1"
    work = os.path.join(sys.argv[2], "progress_line")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name, case in CASES:
        case_name = name
        count = len(failures)
        case(program, work)
        print("%s: %s" % (name, "ok" if len(failures) == count else "FAILED"), flush=True)
    if failures:
        sys.exit("%d failure(s)" % len(failures))
    print("the progress line: on the bottom row at a terminal, between runs, its region set "
          "anew when resized, gone at the end and on one or two Ctrl-C; nothing in a pipe, "
          "with --quiet or at a terminal of unknown size")


if __name__ == "__main__":
    main()
