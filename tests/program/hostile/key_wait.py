#!/usr/bin/env python3
"""The failure path's wait for a key, at a real terminal.

With Whets.txt a directory the program prints the banner and the two failure
texts, then waits for one key read without echo: its terminal is switched out
of line mode with echo off, it stays waiting, one key (no Enter) ends it with
status 1, the key never appears on the screen, and the terminal is left in
line mode with echo as it was.

Usage: key_wait.py PROGRAM WORK_DIR
"""
import os
import pty
import select
import shutil
import sys
import termios
import time

EXPECTED = (b"\r\n Double Precision C/C++ Whetstone Benchmark Optimised \r\n\r\n"
            b"Cannot open results file \r\n\r\nPress any key\r\n")
failures = []


def fail(why):
    print("FAIL: " + why, flush=True)
    failures.append(why)


def read_until(fd, done, limit):
    """Reads the terminal until done(text) or LIMIT seconds; returns the text."""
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


def line_mode_and_echo(fd):
    lflag = termios.tcgetattr(fd)[3]
    return bool(lflag & termios.ICANON), bool(lflag & termios.ECHO)


def wait_for_exit(pid, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return status
        time.sleep(0.05)
    return None


def drive(pid, terminal):
    """Checks what the terminal shows and how the program waits; records failures."""
    before = line_mode_and_echo(terminal)
    shown = read_until(terminal, lambda t: t.endswith(b"Press any key\r\n"), 10)
    if shown != EXPECTED:
        fail("the terminal shows %r, expected %r" % (shown, EXPECTED))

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

    os.write(terminal, b"k")  # one key, no Enter
    after_key = read_until(terminal, lambda t: False, 1.0)
    status = wait_for_exit(pid, 5)
    if status is None:
        fail("one key did not end the program (waiting for a whole line?)")
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return
    if b"k" in after_key:
        fail("the key was echoed: %r" % after_key)
    elif after_key:
        fail("printed %r after the key" % after_key)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 1:
        fail("ended with %s, expected exit status 1" % (
            "status %d" % os.WEXITSTATUS(status) if os.WIFEXITED(status)
            else "signal %d" % os.WTERMSIG(status)))
    if line_mode_and_echo(terminal) != before:
        fail("the terminal was left with line mode %s and echo %s, not as it was" %
             line_mode_and_echo(terminal))


def main():
    program = os.path.abspath(sys.argv[1])
    work = os.path.join(sys.argv[2], "key_wait")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "Whets.txt"))

    try:
        pid, terminal = pty.fork()
    except OSError as error:
        print("NOT RUN: no pseudo-terminal here (%s)" % error)
        sys.exit(77)
    if pid == 0:
        os.chdir(work)
        os.execv(program, [program])

    try:
        drive(pid, terminal)
    finally:
        os.close(terminal)

    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("the key wait at a terminal: texts shown, one key without echo ends it, status 1")


if __name__ == "__main__":
    main()
