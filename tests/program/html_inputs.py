#!/usr/bin/env python3
"""Writes results documents for the checks of compare's HTML page.

html_inputs.py DIR GROUPS RUNS [hostile|each-cpu|cluster]: GROUPS documents
DIR/gNN.json of RUNS runs each, labelled "build N", each a few per cent apart
from the one before, the last on another processor; "hostile" gives them
labels, host names, file names and system lines that try to be markup, with
control characters and bytes of no UTF-8; "each-cpu" makes each run one of
--each-cpu, on CPU 0, 1, ...; "cluster" makes each run a job of 4 ranks on
two hosts, one of them named in markup. Prints the files' names, one a line.
"""
import json
import os
import sys

KEYS = ["mflops_gmean", "vax_mips", "mwips", "mflops_1", "mflops_2", "mflops_3",
        "cos_mops", "exp_mops", "fixpt_mops", "if_mops", "equal_mops"]
BASE = [1142.4, 12600.4, 3657.3, 1638.4, 1209.1, 752.0, 97.2, 53.0, 3883.4, 5245.9, 785.8]

HOSTILE_LABELS = [
    "<script>alert(1)</script>",
    "</script><script>alert(2)</script>",
    "a & b \"quoted\" 'single' ]]> <!-- -->",
    "<img src=x onerror=alert(3)>",
    "\u202egnp.exe",
    "\U0001F600 wide \u6f22\u5b57",
]


def document(group, runs, hostile, each_cpu=False, cluster=False):
    label = HOSTILE_LABELS[group % len(HOSTILE_LABELS)] if hostile else "build %d" % (group + 1)
    factor = 1 - 0.02 * group
    processor = " CPU AuthenticAMD, Features Code 178BFBFF, Model Code 00B00F21, 2096 MHz"
    if hostile and group == 1:
        processor = " CPU <b>Evil</b>\u0007 & \"Co\", Model Code </td></tr>, 2096 MHz"
    last = not hostile and group > 0 and group == GROUPS - 1
    if last:
        processor = " CPU GenuineIntel, Features Code BFEBFBFF, Model Code 000906EA, 3600 MHz"
    host = "<host>&amp;\u001b[31m" if hostile else "alpha"
    result = {
        "schema": "whetstone-results", "schema_version": 1, "label": label,
        "context": {
            "date": "2026-12-14T%02d:00:00+00:00" % (group % 24), "host": host,
            "os_line": " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)",
            "cpu_line": processor,
            "memory_line": " Memory 24683572 KB, Free 24288108 KB"},
        "settings": {"target_seconds": 0.5, "repeat": runs, "threads": 1},
        "runs": []}
    for run in range(runs):
        # A warm-up in the first group, a spread of a few tenths of a per cent elsewhere.
        wobble = 1 + 0.003 * ((run * 7 + group * 3) % 5 - 2) / 2
        if group == 0 and run < 2:
            wobble -= 0.01 * (2 - run)
        summary = {k: round(v * factor * wobble, 1) for k, v in zip(KEYS, BASE)}
        result["runs"].append({
            "index": run + 1,
            "run_date": "2026-12-14T%02d:%02d:%02d+00:00" % (group % 24, run // 60, run % 60),
            "summary": summary})
        if each_cpu:
            result["runs"][-1]["cpu"] = run
        if cluster:
            result["settings"]["ranks"] = 4
            result["runs"][-1]["ranks"] = [
                {"rank": rank, "host": "node-a" if rank < 2 else "<b>node</b>&amp;\u001b",
                 "cpu": rank % 2, "mwips": round(summary["mwips"] / 4 * (0.9 if rank == 3 else 1), 1),
                 "self_check": {"pass": True}, "slow": rank == 3, "estimate": False,
                 "cpu_share": 0.99, "results_differed": False} for rank in range(4)]
    return result


def main():
    global GROUPS
    folder, GROUPS, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    hostile = len(sys.argv) > 4 and sys.argv[4] == "hostile"
    each_cpu = len(sys.argv) > 4 and sys.argv[4] == "each-cpu"
    cluster = len(sys.argv) > 4 and sys.argv[4] == "cluster"
    os.makedirs(folder, exist_ok=True)
    for group in range(GROUPS):
        name = "g%02d.json" % (group + 1)
        if hostile and group == 2:
            name = "g03 <b>&amp;\x1b[0m\udcff.json"
        path = os.path.join(folder, name)
        with open(path.encode("utf-8", "surrogateescape"), "w") as out:
            json.dump(document(group, runs, hostile, each_cpu, cluster), out)
        sys.stdout.buffer.write(path.encode("utf-8", "surrogateescape") + b"\n")


GROUPS = 0
if __name__ == "__main__":
    main()
