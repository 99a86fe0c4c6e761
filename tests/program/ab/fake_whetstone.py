#!/usr/bin/env python3
"""A stand-in for a build of whetstone, as `whetstone ab` runs it: it writes
the JSON document a run would, with figures from a plan, and logs how it was
started.

The plan is the JSON file FAKE_WHETSTONE_PLAN names; this copy's own file name
picks its part ("side-a" -> plan["side-a"]):
  passes        the pass count a calibration reports (default 100)
  mwips         MWIPS of each round (a list, round 1 first) or of every round
  calibration   MWIPS of the calibration run (default: mwips of round 1)
  exit          {round: status}: end with that status and no document
  self_check    [round, ...]: the self-check fails (status 3, document whole)
  estimate      {round: reason}: the verdict is estimate for that reason too
  refuse_passes true: --passes is refused as an older build would (status 2)
  calibration_exit  a status for the calibration run, with no document
  sleep         {round: seconds}: wait that long first (to be interrupted)
  ignore_term   true: SIGTERM is ignored (a child that only SIGKILL ends)
Every figure is MWIPS times a fixed factor of its own. Each start appends a
line to plan["log"]: its arguments, its process id, its CPU affinity, the mode of the folder
its document goes to, its working directory and whether standard input is
the null device.
"""
import json
import os
import stat
import sys

plan_all = json.load(open(os.environ["FAKE_WHETSTONE_PLAN"]))
me = os.path.basename(sys.argv[0])
plan = plan_all.get(me, {})
args = sys.argv[1:]


def value(option):
    return args[args.index(option) + 1] if option in args else None


document_path = value("--json")
folder = os.path.dirname(document_path) if document_path else None
passes_given = value("--passes")
counter = os.path.join(os.path.dirname(plan_all["log"]), me + ".rounds")
round_number = 0
if passes_given is not None:
    round_number = int(open(counter).read()) + 1 if os.path.exists(counter) else 1
    with open(counter, "w") as f:
        f.write(str(round_number))
with open(plan_all["log"], "a") as log:
    log.write(json.dumps({
        "side": me, "args": args, "round": round_number, "pid": os.getpid(),
        "affinity": sorted(os.sched_getaffinity(0)),
        "folder": folder, "folder_mode": stat.S_IMODE(os.stat(folder).st_mode) if folder else None,
        "cwd": os.getcwd(),
        "stdin_null": os.path.samefile("/proc/self/fd/0", "/dev/null"),
    }) + "\n")

if plan.get("ignore_term"):
    import signal
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
if str(round_number) in plan.get("sleep", {}):
    import time
    time.sleep(plan["sleep"][str(round_number)])
if passes_given is not None and plan.get("refuse_passes"):
    print("whetstone: unknown option --passes (see whetstone --help)", file=sys.stderr)
    sys.exit(2)
if passes_given is None and "calibration_exit" in plan:
    print("whetstone: the calibration failed here", file=sys.stderr)
    sys.exit(plan["calibration_exit"])
status = plan.get("exit", {}).get(str(round_number))
if status is not None:
    print(f"whetstone: round {round_number} failed here", file=sys.stderr)
    sys.exit(status)

mwips = plan.get("mwips", 1000.0)
if isinstance(mwips, list):
    mwips = mwips[(round_number or 1) - 1]
if round_number == 0:
    mwips = plan.get("calibration", mwips)
keys = ["mflops_gmean", "vax_mips", "mwips", "mflops_1", "mflops_2", "mflops_3", "cos_mops",
        "exp_mops", "fixpt_mops", "if_mops", "equal_mops"]
factors = [0.3, 3.1, 1.0, 0.45, 0.33, 0.22, 0.024, 0.015, 1.1, 1.5, 0.23]
summary = {k: mwips * f for k, f in zip(keys, factors)}
summary["mwips"] = mwips
wrong = round_number in plan.get("self_check", [])
reasons = [f"target time {value('--seconds')} s, under 10 s"]
if str(round_number) in plan.get("estimate", {}):
    reasons.append(plan["estimate"][str(round_number)])
passes = int(passes_given) if passes_given is not None else plan.get("passes", 100)
document = {
    "schema": "whetstone-results", "schema_version": 1,
    "program": {"name": "whetstone", "version": "1.2.0", "compiler": "Fake 1.0",
                "flags": "-O" + me[-1], "target": "fake-linux"},
    "context": {"date": "2027-01-03T05:00:00+00:00", "host": "fake", "logical_cpus": 1},
    "settings": {"passes": passes, "passes_given": passes_given is not None, "pass_scale": 100,
                 "target_seconds": float(value("--seconds") or 10), "repeat": 1, "threads": 1},
    "runs": [{
        "index": 1, "run_date": "2027-01-03T05:00:%02d+00:00" % round_number,
        "mwips": mwips, "total_seconds": 2.0, "summary": summary,
        "self_check": {"pass": not wrong,
                       "non_standard": [{"test": 5}] if wrong else [],
                       "lines": [" Test 5 Non-standard result"] if wrong else
                                [" Numeric results were as expected"]},
        "verdict": {"result": "estimate", "reasons": reasons, "notes": []},
    }],
}
with open(document_path, "w") as f:
    json.dump(document, f)
if "--results" in args:
    with open(value("--results"), "a") as f:
        f.write(f"report of {me} round {round_number}\n")
sys.exit(3 if wrong else 0)
