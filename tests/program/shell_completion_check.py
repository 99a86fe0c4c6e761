#!/usr/bin/env python3
"""The zsh and fish completions, asked by the shells themselves: each offers
exactly the long options of the program's help and of `compare --help`, the
subcommand, and the values of the options that have a fixed few. zsh is
started interactively at a pty with its completion system (compinit) and a
Tab typed, with compadd wrapped to print what it adds; fish answers
`complete -C`. Exit 77 (NOT RUN) without the shell; under CI=true that fails.

Usage: shell_completion_check.py zsh|fish PROGRAM COMPLETION_FILE SCRATCH_DIR
"""
import os
import pathlib
import pty
import re
import select
import shutil
import subprocess
import sys
import time

shell, program, completion, scratch = sys.argv[1], *(pathlib.Path(a).resolve() for a in sys.argv[2:5])
if not shutil.which(shell):
    print(f"NOT RUN: {shell} is missing (tools/setup.sh test installs it)")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)
shutil.rmtree(scratch, ignore_errors=True)
scratch.mkdir(parents=True)
for name in ("a.txt", "b.json", "c.svg", "m.prom"):
    (scratch / name).touch()


def zsh_offers(line):
    """What zsh's completion system adds for `line` and a Tab."""
    functions = scratch / "functions"
    functions.mkdir(exist_ok=True)
    shutil.copy(completion, functions / "_whetstone")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(scratch)
        os.environ["TERM"] = "dumb"
        os.execvp("zsh", ["zsh", "-f", "-i"])

    def send(text):
        os.write(fd, text.encode())

    def read_until(marker, seconds=20):
        out, end = b"", time.time() + seconds
        while marker.encode() not in out and time.time() < end:
            if select.select([fd], [], [], 0.2)[0]:
                try:
                    out += os.read(fd, 65536)
                except OSError:
                    break
        return out.decode(errors="replace")

    send(f"PS1=''; fpath=({functions} $fpath); autoload -U compinit; compinit -u -D\n")
    # Each match that a completion function adds, printed as it is added.
    send('compadd() { local -a m; if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi; '
         'builtin compadd -A m "$@"; (( $#m )) && print -rl -- "<match>"${^m}; builtin compadd "$@"; }\n')
    send("echo '<rea''dy>'\n")
    read_until("<ready>")
    # The Tab typed alone, and its matches read until the shell has been
    # quiet for half a second: zsh may leave out work while more input waits.
    send(line + "\t")
    out, quiet_since, end = b"", time.time(), time.time() + 20
    while time.time() - quiet_since < 0.5 and time.time() < end:
        if select.select([fd], [], [], 0.1)[0]:
            out += os.read(fd, 65536)
            quiet_since = time.time()
    # Ctrl-U kills the line (a Ctrl-C would also drop input not yet read).
    send("\x15echo '<do''ne>'\n")
    out = out.decode(errors="replace") + read_until("<done>")
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return sorted(set(re.findall(r"<match>([^\r\n]*)", out)))


def fish_offers(line):
    done = subprocess.run(["fish", "-N", "-c", f"source {completion}; complete -C '{line}'"],
                          capture_output=True, text=True, cwd=scratch, check=True)
    return sorted(set(entry.split("\t")[0] for entry in done.stdout.splitlines()))


offers = zsh_offers if shell == "zsh" else fish_offers


def help_options(*command):
    text = subprocess.run([str(program), *command, "--help"], capture_output=True, text=True).stdout
    return sorted(set(re.findall(r"^ +(?:-[a-zA-Z], )?(--[a-z][a-z-]*)", text, re.M)))


cases = [
    ("whetstone --", help_options()),
    ("whetstone compare --", help_options("compare")),
    ("whetstone --seconds 2 compare --", help_options("compare")),
    ("whetstone c", ["compare"]),
    ("whetstone a", ["ab"]),
    ("whetstone h", ["history"]),
    ("whetstone history --", help_options("history")),
    ("whetstone ab --", help_options("ab")),
    ("whetstone ab --order ", ["alternate", "random"]),
    ("whetstone --threads ", ["all"]),
    ("whetstone --repeat ", ["auto"]),
    ("whetstone --json-format ", ["google-benchmark", "whetstone"]),
    ("whetstone compare --group-by ", ["file", "label", "machine"]),
    ("whetstone compare --figure mw", ["mwips"]),
    ("whetstone compare b", ["b.json"]),
]
failures = 0
for line, expected in cases:
    got = offers(line)
    if shell == "zsh" and line.endswith("--"):
        got = [word for word in got if word.startswith("--")]  # zsh adds -h, -V and -q too
    ok = got == expected
    failures += 0 if ok else 1
    print(f"{'ok' if ok else 'FAILED'}: {shell}: {line!r} -> {' '.join(got)}")
    if not ok:
        print(f"  expected: {' '.join(expected)}")
sys.exit(1 if failures else 0)
