#!/usr/bin/env python3
"""Writes a copy of a Whets.txt whose later reports show a machine that
changed: every summary figure of the second half of its reports (or from
report --from on, counted from 1) multiplied by FACTOR, written back in the
report's own figure format. The rest of the file is copied byte for byte.

    history_step.py IN OUT [--factor 0.95] [--from K]
"""
import argparse

HEADING_2 = "  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS"


def figure_text(value):
    if value > 100.0:
        return "%7.0f" % value
    if value > 10.0:
        return "%7.1f" % value
    if value > 1.0:
        return "%7.2f" % value
    return "%7.3f" % value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--factor", type=float, default=0.95)
    parser.add_argument("--from", dest="start", type=int, default=0)
    args = parser.parse_args()
    with open(args.input, "rb") as f:
        lines = f.read().decode("utf-8", "surrogateescape").split("\n")
    figure_lines = [i + 1 for i, line in enumerate(lines) if line.rstrip("\r") == HEADING_2]
    start = args.start - 1 if args.start > 0 else len(figure_lines) // 2
    for i in figure_lines[start:]:
        ending = "\r" if lines[i].endswith("\r") else ""
        values = [float(v) for v in lines[i].split()]
        lines[i] = "".join(figure_text(v * args.factor) for v in values) + ending
    with open(args.output, "wb") as f:
        f.write("\n".join(lines).encode("utf-8", "surrogateescape"))
    print("%d of %d reports multiplied by %g" % (len(figure_lines) - start, len(figure_lines), args.factor))


if __name__ == "__main__":
    main()
