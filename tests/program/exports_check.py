#!/usr/bin/env python3
"""The files a session writes beside its JSON document, from short real runs.
--openmetrics as Prometheus reads it: `promtool check metrics` (Debian
package prometheus) accepts it with no lint finding, and its values are the
JSON document's of the same run: the median MWIPS and each loop's median rate
in operations per second, the verdict and the self-check; a label with a
quote, a backslash and UTF-8 comes back as given; each CPU of --each-cpu is a
sample of its own. --csv read back by Python's csv module and --markdown's
table hold the document's statistics; --google-benchmark is that format's
document. Exit 77 (NOT RUN) without promtool, after the other checks; under
CI=true that fails.

Usage: exports_check.py PROGRAM SCRATCH_DIR
"""
import csv
import json
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys

program, scratch = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
promtool = shutil.which("promtool")
shutil.rmtree(scratch, ignore_errors=True)
scratch.mkdir(parents=True)
cpus = sorted(os.sched_getaffinity(0))[:2]
failures = 0


def expect(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAILED: ") + what + ("" if ok or not detail else f"\n  {detail}"))
    failures += 0 if ok else 1


SAMPLE = re.compile(r'^([a-z_]+)\{(.*)\} (\S+)$')
LABEL = re.compile(r'([a-z_]+)="((?:[^"\\]|\\.)*)",?')


def samples(text):
    """Each sample as (name, labels, value)."""
    found = []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        m = SAMPLE.match(line)
        assert m, line
        labels = {k: v.replace('\\"', '"').replace("\\n", "\n").replace("\\\\", "\\")
                  for k, v in LABEL.findall(m.group(2))}
        found.append((m.group(1), labels, float(m.group(3))))
    return found


def run(name, *options):
    metrics, document = scratch / f"{name}.prom", scratch / f"{name}.json"
    done = subprocess.run([str(program), "--seconds", "0.5", "--no-results", "--quiet",
                           "--openmetrics", str(metrics), "--json", str(document), *options],
                          preexec_fn=lambda: os.sched_setaffinity(0, cpus), cwd=scratch)
    expect(f"{name}: the run ends with status 0", done.returncode == 0, f"status {done.returncode}")
    text = metrics.read_text(encoding="utf-8")
    if promtool:
        check = subprocess.run([promtool, "check", "metrics"], input=text, capture_output=True,
                               text=True)
        expect(f"{name}: promtool check metrics accepts it",
               check.returncode == 0 and not check.stdout.strip() and not check.stderr.strip(),
               check.stdout + check.stderr)
        print("  promtool: status", check.returncode,
              (check.stdout + check.stderr).strip() or "(no finding)")
    return samples(text), json.loads(document.read_text()), text


def value(found, name, **labels):
    values = [v for n, l, v in found if n == name and all(l.get(k) == x for k, x in labels.items())]
    return values[0] if len(values) == 1 else None


label = 'night"ly \\ ü'
found, document, text = run("repeats", "--repeat", "2", "--label", label, "--csv", "s.csv",
                            "--markdown", "s.md", "--google-benchmark", "gb.json")
expect("the text ends with # EOF", text.endswith("# EOF\n"))
expect("every sample has the machine, build and label",
       all(l.get("machine") == document["fingerprint"]["host"] and
           l.get("build", "").startswith(document["program"]["version"] + " ") and
           l.get("label") == label for _, l, _ in found))
median = document["statistics"]["mwips"]["median"]
expect("whetstone_instructions_per_second is the median MWIPS x 1e6",
       math.isclose(value(found, "whetstone_instructions_per_second"), median * 1e6, rel_tol=1e-12))
for loop in document["statistics"]["loops"]:
    got = value(found, "whetstone_loop_operations_per_second", loop=str(loop["number"]))
    expect(f"loop {loop['number']}'s rate is its median x 1e6",
           got is not None and math.isclose(got, loop["median"] * 1e6, rel_tol=1e-12))
expect("the verdict and the self-check as 0 or 1",
       value(found, "whetstone_verdict_valid") == (document["verdict"]["result"] == "valid") and
       value(found, "whetstone_self_check_passed") == 1 and
       value(found, "whetstone_runs") == 2)
expect("no temporary file left beside them",
       sorted(p.name for p in scratch.iterdir()) ==
       ["gb.json", "repeats.json", "repeats.prom", "s.csv", "s.md"])

# The statistics table as CSV and Markdown: a row per loop and one for MWIPS.
statistics = document["statistics"]
wanted = [(loop["number"], loop) for loop in statistics["loops"]] + [(9, statistics["mwips"])]
with open(scratch / "s.csv", newline="") as f:
    rows = list(csv.DictReader(f))
expect("CSV: a row per loop, then MWIPS",
       [r["figure"] for r in rows][-1] == "MWIPS" and len(rows) == 9)
for (number, figures), row in zip(wanted, rows):
    expect(f"CSV row {number} ({row['figure']}): the document's figures, unrounded",
           row["runs"] == "2" and all(float(row[k]) == figures[k] for k in
                                       ("median", "min", "max", "mean", "stddev", "spread")))
markdown = (scratch / "s.md").read_text().splitlines()
expect("Markdown: heading, rule and 9 rows",
       len(markdown) == 11 and markdown[0].startswith("| figure | unit | runs | median")
       and markdown[1].startswith("|---|---|--:|"))
mwips_cells = [c.strip() for c in markdown[-1].strip("|").split("|")]
expect("Markdown's MWIPS row rounded as the console's table",
       mwips_cells[:4] == ["MWIPS", "MWIPS", "2", f"{statistics['mwips']['median']:.3f}"],
       f"{mwips_cells}")
benchmarks = json.loads((scratch / "gb.json").read_text())["benchmarks"]
expect("--google-benchmark beside --json: that format's document of the same runs",
       [b["name"] for b in benchmarks if b["run_type"] == "iteration"].count("whetstone/MWIPS") == 2)

found, document, _ = run("each_cpu", "--each-cpu")
per_cpu = {l["cpu"]: v for n, l, v in found if n == "whetstone_cpu_instructions_per_second"}
expect("each CPU is a sample of its own",
       per_cpu == {str(c["cpu"]): c["mwips"] * 1e6 for c in document["each_cpu"]["cpus"]},
       f"{per_cpu}")

if failures:
    print(f"{failures} checks failed")
    sys.exit(1)
if not promtool:
    print("NOT RUN: promtool is missing (package prometheus; tools/setup.sh test installs it); "
          "the other checks passed")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)
print("all checks passed")
