"""A program started at a pseudo-terminal and what it shows there, for the
tests that drive one (key_wait.py, progress_line.py)."""
import os
import pty
import select
import sys
import time


def start_at_terminal(program, arguments, work, prepare=None):
    """Starts PROGRAM in WORK at a new terminal, after PREPARE() in the child;
    returns its pid and the terminal's end to read. Where no pseudo-terminal
    can be had, says NOT RUN and exits with 77, which CTest shows skipped."""
    try:
        pid, terminal = pty.fork()
    except OSError as error:
        print("NOT RUN: no pseudo-terminal here (%s)" % error)
        sys.exit(77)
    if pid == 0:
        os.chdir(work)
        if prepare:
            prepare()
        os.execv(program, [program] + arguments)
    return pid, terminal


def read_until(fd, done, limit):
    """Reads the terminal until done(text), its end, or LIMIT seconds; returns the text."""
    text = b""
    end = time.monotonic() + limit
    while not done(text) and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # the program has ended and closed the terminal
                break
            if not chunk:
                break
            text += chunk
    return text


def wait_for_exit(pid, limit):
    """The program's status once it has ended, or None after LIMIT seconds."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return status
        time.sleep(0.05)
    return None
