#!/usr/bin/env python3
"""The longest functions of the source, by lines from the signature to the
closing brace.

    tools/function_lengths.py [--top N] [--over LINES] [DIR...]   (default: src)

It reads the layout .clang-format gives the tree (BraceWrapping
AfterFunction): a function's opening brace stands alone on its line, at the
indent of its signature, which is on the lines just above (since the last
blank line, comment, statement or brace), and its closing brace is the next
one alone at that indent. Member functions defined in a class count too;
lambdas and short functions kept on one line count as part of the function
around them. Exits 1 when --over is given and a function is longer.
"""
import argparse
import pathlib
import re
import sys


def functions(path):
    lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
    k = 0
    while k < len(lines):
        indent = len(lines[k]) - len(lines[k].lstrip())
        if lines[k].strip() != "{":
            k += 1
            continue
        start = k
        while start > 0:
            above = lines[start - 1].strip()
            if (not above or above.startswith(("//", "#", "}", "{", "namespace", "public:",
                                                "private:", "protected:"))
                    or above.endswith((";", "{", "}"))):
                break
            start -= 1
        signature = " ".join(line.strip() for line in lines[start:k])
        end = k + 1
        while end < len(lines) and lines[end] != " " * indent + "}":
            end += 1
        if "(" in signature and not signature.endswith((",", "=")):
            name = signature.split("(")[0].split()[-1] if signature.split("(")[0].split() else "?"
            yield end - start + 1, name, start + 1
        k += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--top", type=int, default=10)
    parser.add_argument("--over", type=int)
    parser.add_argument("dirs", nargs="*", default=["src"])
    args = parser.parse_args()
    found = []
    for folder in args.dirs:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix in (".cpp", ".h", ".cc", ".hpp"):
                found += [(n, name, f"{path}:{line}") for n, name, line in functions(path)]
    found.sort(reverse=True)
    for n, name, where in found[: args.top]:
        print(f"{n:5d}  {name}  {where}")
    if args.over is not None and found and found[0][0] > args.over:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
