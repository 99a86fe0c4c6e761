#!/usr/bin/env python3
"""The docs' checked examples are what the program prints.

A fenced block right after a line `<!-- checked -->` in README.md or docs/*.md
starts with `$ COMMAND`; the lines after it are what COMMAND prints on its
standard output. Each COMMAND runs in bash in docs/samples/ (where the sample
reports are), with `whetstone` on the PATH as the program under test, and its
output must equal the block's, line for line, trailing blanks aside.

Usage: docs_examples_check.py PROGRAM SOURCE_DIR [--update]
With --update, each checked block is rewritten with what the program prints.
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

MARK = "<!-- checked -->"


def checked_blocks(text):
    """(start, end) line indexes of each checked block's body, the command line first."""
    lines = text.split("\n")
    k = 0
    while k < len(lines):
        if lines[k].strip() == MARK and k + 1 < len(lines) and lines[k + 1].startswith("```"):
            start = k + 2
            end = start
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            yield start, end
            k = end
        k += 1


def run(command, program_dir, samples):
    environment = dict(os.environ, PATH=program_dir + os.pathsep + os.environ["PATH"],
                       LC_ALL="C.UTF-8", COLUMNS="80")
    done = subprocess.run(["bash", "-c", command], cwd=samples, env=environment,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
    return [line.rstrip() for line in done.stdout.rstrip("\n").split("\n")]


def main():
    program, source = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2])
    update = "--update" in sys.argv[3:]
    samples = source / "docs" / "samples"
    pages = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    failures = checked = 0
    with tempfile.TemporaryDirectory() as program_dir:
        os.symlink(program, os.path.join(program_dir, "whetstone"))
        for page in pages:
            text = page.read_text()
            lines = text.split("\n")
            for start, end in reversed(list(checked_blocks(text))):
                command_line = lines[start]
                if not command_line.startswith("$ "):
                    print(f"{page.name}:{start + 1}: a checked block starts with '$ COMMAND'")
                    failures += 1
                    continue
                checked += 1
                wanted = [line.rstrip() for line in lines[start + 1:end]]
                got = run(command_line[2:], program_dir, samples)
                if update:
                    lines[start + 1:end] = got
                elif got != wanted:
                    failures += 1
                    print(f"{page.name}:{start + 1}: `{command_line[2:]}` prints otherwise:")
                    for k in range(max(len(got), len(wanted))):
                        w = wanted[k] if k < len(wanted) else "(nothing)"
                        g = got[k] if k < len(got) else "(nothing)"
                        if w != g:
                            print(f"  line {k + 1} in the doc: {w}\n  line {k + 1} printed:    {g}")
                            break
            if update:
                page.write_text("\n".join(lines))
    if checked == 0:
        print("no checked example found")
        return 1
    print(f"{checked} checked examples, {failures} differ" + (" (updated)" if update else ""))
    return 1 if failures and not update else 0


if __name__ == "__main__":
    sys.exit(main())
