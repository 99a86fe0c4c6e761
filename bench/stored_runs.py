#!/usr/bin/env python3
"""Writes a history of stored runs for the history and compare benchmarks.

    stored_runs.py OUT_DIR RUNS [--machines M] [--format txt|json] [--per-document K]

RUNS runs spread over M machines (default 100), one run an hour from a fixed
start, MWIPS around 1000 with 0.5 % noise and a step of --step (default 0.97,
-3 %) at the middle of every machine's series. txt writes one Whets.txt of CR LF reports per machine;
json writes documents of K runs (default 100) each, as `--repeat K --json`
would. The seed is fixed, so the same command writes the same files.
"""
import argparse
import datetime
import json
import os
import random

HEADING_1 = " MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal"
HEADING_2 = "  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS"
KEYS = ["mflops_gmean", "vax_mips", "mwips", "mflops_1", "mflops_2", "mflops_3",
        "cos_mops", "exp_mops", "fixpt_mops", "if_mops", "equal_mops"]
SHAPE = [0.32, 3.4, 1.0, 0.44, 0.36, 0.22, 0.024, 0.014, 1.07, 0.99, 0.31]


def figure_text(value):
    if value > 100.0:
        return "%7.0f" % value
    if value > 10.0:
        return "%7.1f" % value
    if value > 1.0:
        return "%7.2f" % value
    return "%7.3f" % value


def cpu_line(machine):
    return " CPU GenuineIntel, Features Code 1F8BFBFF, Model Code %08X, 2100 MHz" % (0xC06F2 + machine)


def figures(mwips):
    return [mwips * s for s in SHAPE]


def series(machine, count, rng, step):
    start = datetime.datetime(2026, 1, 1) + datetime.timedelta(minutes=machine)
    for k in range(count):
        level = 1000.0 * (step if k >= count // 2 else 1.0)
        yield start + datetime.timedelta(hours=k), level * (1 + rng.gauss(0, 0.005))


def report(date, mwips, machine, k):
    lines = [" " + "*" * 56, "",
             " Whetstone Double Precision Benchmark Optimised via C/C++ " + date.strftime("%a %b %e %H:%M:%S %Y"),
             " Label: nightly", " Context: commit=%d" % k, "", HEADING_1, HEADING_2,
             "".join(figure_text(v) for v in figures(mwips)), "", " Numeric results were as expected", "",
             " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)", cpu_line(machine),
             " Memory 24731344 KB, Free 22587576 KB", ""]
    return "\r\n".join(lines) + "\r\n"


def document(runs, machine):
    return {
        "schema": "whetstone-results", "schema_version": 1,
        "program": {"name": "whetstone", "version": "1.2.0", "compiler": "GNU 12.2.0",
                    "flags": "-O3 -DNDEBUG", "target": "x86_64-linux-gnu"},
        "context": {"date": runs[0][1].strftime("%Y-%m-%dT%H:%M:%S+00:00"), "host": "m%d" % machine,
                    "os_line": " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)",
                    "cpu_line": cpu_line(machine), "memory_line": " Memory 24731344 KB, Free 22587576 KB"},
        "settings": {"passes": 30, "pass_scale": 100, "target_seconds": 10, "repeat": len(runs), "threads": 1},
        "runs": [{"index": i + 1, "run_date": date.strftime("%a %b %e %H:%M:%S %Y"),
                  "loops": [{"number": n + 1, "rate": mwips * SHAPE[3 + n % 8], "seconds": 1.25}
                            for n in range(8)],
                  "mwips": mwips, "total_seconds": 10.0,
                  "summary": dict(zip(KEYS, figures(mwips))),
                  "self_check": {"pass": True, "non_standard": [], "lines": [" Numeric results were as expected"]},
                  "verdict": {"result": "valid", "reasons": [], "notes": []}}
                 for i, (k, date, mwips) in enumerate(runs)],
        "label": "nightly", "user_context": {"commit": str(runs[0][0])},
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("runs", type=int)
    parser.add_argument("--machines", type=int, default=100)
    parser.add_argument("--format", choices=["txt", "json"], default="txt")
    parser.add_argument("--per-document", type=int, default=100)
    parser.add_argument("--step", type=float, default=0.97)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(44)
    for machine in range(args.machines):
        count = args.runs // args.machines + (1 if machine < args.runs % args.machines else 0)
        runs = [(k, date, mwips) for k, (date, mwips) in enumerate(series(machine, count, rng, args.step))]
        if args.format == "txt":
            with open(os.path.join(args.out, "m%03d.txt" % machine), "w", newline="") as out:
                for k, date, mwips in runs:
                    out.write(report(date, mwips, machine, k))
            continue
        for d in range(0, len(runs), args.per_document):
            with open(os.path.join(args.out, "m%03d-%05d.json" % (machine, d // args.per_document)), "w") as out:
                json.dump(document(runs[d:d + args.per_document], machine), out, indent=2)


if __name__ == "__main__":
    main()
