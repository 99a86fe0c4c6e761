#!/usr/bin/env python3
"""`whetstone ab` through a stand-in child (fake_whetstone.py): a table of
cases, each a plan for the two sides, the command line, the exit status and
what the table, the JSON document and the children's own log must show.

Usage: ab_check.py PROGRAM
"""
import csv
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.abspath(sys.argv[1])
failures = []

# Six rounds whose A varies and whose B follows A within 0.2 %, either way.
A = [1000.0, 1004.0, 997.0, 1010.0, 995.0, 1002.0, 1006.0, 999.0]
JITTER = [1.001, 0.999, 1.002, 0.998, 1.0015, 0.9985, 1.0005, 0.9995]


def same_as_a(ratio=1.0):
    return [a * ratio * j for a, j in zip(A, JITTER)]


def stand_ins(work, plan, sides=("side-a", "side-b")):
    """The stand-in programs in `work`, their plan written beside them (its
    log there too): the programs' paths and the environment to run ab in."""
    programs = []
    for side in sides:
        programs.append(os.path.join(work, side))
        shutil.copy(os.path.join(HERE, "fake_whetstone.py"), programs[-1])
        os.chmod(programs[-1], 0o755)
    with open(os.path.join(work, "plan.json"), "w") as f:
        json.dump(dict(plan, log=os.path.join(work, "log.jsonl")), f)
    env = dict(os.environ, FAKE_WHETSTONE_PLAN=os.path.join(work, "plan.json"), TMPDIR=work)
    return programs, env


def run_case(name, plan, arguments, status, check=None, sides=("side-a", "side-b")):
    with tempfile.TemporaryDirectory() as work:
        programs, env = stand_ins(work, plan, sides)
        plan = dict(plan, log=os.path.join(work, "log.jsonl"))
        command = [PROGRAM, "ab"] + [
            programs[0] if a == "{A}" else programs[1] if a == "{B}" else
            programs[2] if a == "{C}" else a.replace("{work}", work) for a in arguments]
        done = subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=120)
        log = []
        if os.path.exists(plan["log"]):
            log = [json.loads(line) for line in open(plan["log"])]
        context = {"out": done.stdout, "err": done.stderr, "log": log, "work": work,
                   "programs": programs}
        document = os.path.join(work, "ab.json")
        if os.path.exists(document):
            context["doc"] = json.load(open(document))
        problems = []
        if done.returncode != status:
            problems.append(f"exit status {done.returncode}, not {status}")
        # Whatever the case: nothing left in the private folders, no report
        # in the working directory unless asked, every child pinned to one CPU.
        left = [e for e in os.listdir(work) if e.startswith("whetstone-ab-")]
        if left:
            problems.append(f"private folders left behind: {left}")
        if "--results" not in arguments and os.path.exists(os.path.join(work, "Whets.txt")):
            problems.append("a Whets.txt was written")
        for entry in log:
            if len(entry["affinity"]) != 1:
                problems.append(f"a child not pinned to one CPU: {entry['affinity']}")
            if entry["folder_mode"] not in (None, 0o700):
                problems.append(f"the documents' folder has mode {oct(entry['folder_mode'])}")
            if not entry["stdin_null"]:
                problems.append("a child's standard input is not the null device")
            for option in ("--no-pause", "--quiet"):
                if option not in entry["args"]:
                    problems.append(f"a child was started without {option}")
        if check and not problems:
            try:
                check(context)
            except AssertionError as error:
                problems.append(str(error) or "a check failed")
        if problems:
            failures.append(name)
            print(f"FAILED: {name}")
            for p in problems:
                print(f"  {p}")
            print("  stdout:", done.stdout[-3000:])
            print("  stderr:", done.stderr[-2000:])
        else:
            print(f"ok: {name}")


def analysis(c, figure="mwips", k=0):
    return c["doc"]["comparisons"][k]["analysis"]["figures"][figure]


def check_identical(c):
    doc = c["doc"]
    assert doc["schema"] == "whetstone-ab" and doc["schema_version"] == 1, "schema"
    cpu = doc["settings"]["cpu"]
    assert doc["settings"]["cpu_chosen"], "the CPU is said to be chosen"
    assert cpu == sorted(os.sched_getaffinity(0))[-1], f"CPU {cpu} is the last usable one"
    assert all(e["affinity"] == [cpu] for e in c["log"]), "every child on the chosen CPU"
    assert f"pinned to CPU {cpu} (chosen" in c["out"], "the CPU is named"
    assert analysis(c)["verdict"] == "no clear difference", analysis(c)["verdict"]
    assert [r["order"] for r in doc["rounds"]] == [["A", "B"], ["B", "A"]] * 3, "alternate order"
    rounds = [e for e in c["log"] if e["round"] > 0]
    calibrations = [e for e in c["log"] if e["round"] == 0]
    assert len(calibrations) == 2 and len(rounds) == 12, "2 calibrations, 12 runs"
    assert all("--passes" not in e["args"] for e in calibrations), "calibrations calibrate"
    assert all(e["args"][e["args"].index("--passes") + 1] == ("100" if e["side"] == "side-a"
               else "120") for e in rounds), "each side's own pass count"
    assert all("--no-results" in e["args"] for e in c["log"]), "no report"
    assert [s["passes"] for s in doc["sides"]] == [100, 120], "pass counts in the document"
    assert doc["comparisons"][0]["analysis"]["pairs"] == 6
    assert "B against A, 6 rounds paired" in c["out"]
    assert "Drift of MWIPS" in c["out"] and "B/A" in c["out"]


def check_slower(c):
    a = analysis(c)
    assert a["verdict"] == "slower", a["verdict"]
    assert abs(a["ratio"] - 0.97) < 0.002, a["ratio"]
    assert a["ratio_high"] < 0.99, a["ratio_high"]
    assert "MWIPS slower than --fail-if-slower 1 allows" in c["err"], "the gate's line"
    assert c["doc"]["comparisons"][0]["gate"]["outcome"] == "fail"


def check_dropped(c):
    doc = c["doc"]
    kept = [r["round"] for r in doc["rounds"] if r["kept"]]
    assert kept == [1, 2, 4, 5, 6, 7], kept
    why = [r["dropped_why"] for r in doc["rounds"] if not r["kept"]][0]
    assert "B: exit status 1: whetstone: round 3 failed here" in why, why
    assert "Round 3 dropped from the pairs: B: exit status 1" in c["out"]
    assert doc["comparisons"][0]["analysis"]["pairs"] == 6
    assert doc["sides"][1]["failed_runs"] == 1


def check_hung(c):
    doc = c["doc"]
    kept = [r["round"] for r in doc["rounds"] if r["kept"]]
    assert kept == [1, 2, 4, 5, 6, 7], kept
    # 5 times the 0.5 s target (longer than the stand-in's calibration) and 10 s.
    said = "B: still running after its time limit of 12.5 s: ended by SIGTERM, then SIGKILL"
    assert said in [r["dropped_why"] for r in doc["rounds"] if not r["kept"]][0], doc["rounds"]
    assert "Round 3 dropped from the pairs: " + said in c["out"], "named in the table"
    assert doc["sides"][1]["failed_runs"] == 1
    assert 14 < doc["seconds_waited"] < 40, doc["seconds_waited"]


def check_self_check(c):
    assert "B, round 2: the self-check failed (tests 5)" in c["out"], "named"
    assert c["doc"]["sides"][1]["failed_self_checks"] == 1


def check_estimate(c):
    assert "B, round 4: estimate: 3 other tasks runnable" in c["out"], "named"
    assert "target time" not in c["out"].split("estimate:")[1].split("\n")[0], "short runs' own reason left out"
    assert c["doc"]["sides"][1]["estimates"] == 1


def check_calibration_failed(c):
    assert "could not be calibrated: exit status 1: whetstone: the calibration failed here" in c["err"]
    assert not [e for e in c["log"] if e["round"] > 0], "no round was run"


def check_refused_passes(c):
    assert "B (" in c["err"] and "refused the options of its runs" in c["err"], c["err"]
    assert "unknown option --passes" in c["err"], "the child's own words"
    assert len([e for e in c["log"] if e["round"] > 0]) == 2, "stopped at its first run"


def check_too_few(c):
    assert "not judged by --fail-if-slower 1: too few rounds for a test (4; at least 6)" in c["err"]
    assert analysis(c)["verdict"] == "too few runs for a test"


def check_child_options(c):
    assert all(e["args"][-2:] == ["--context", "lab=1"] for e in c["log"]), "given to every run"


def check_side_options(c):
    own = {"side-a": [], "side-b": ["--context", "build=new", "--context=side=b"]}
    for e in c["log"]:
        mine = own[e["side"]]
        assert e["args"][-2 - len(mine):] == ["--context", "lab=1"] + mine, e["args"]
    assert [s["options"] for s in c["doc"]["sides"]] == list(own.values()), "in the document"
    assert "with --context build=new --context=side=b: 120 passes" in c["out"], "named"


def check_side_option_refused(wanted):
    def check(c):
        assert wanted in c["err"], c["err"]
        assert not c["log"], "nothing ran"
    return check


def check_refused_option(c):
    assert "--json after -- is an option ab sets itself" in c["err"], c["err"]
    assert not c["log"], "nothing ran"


def check_random(c):
    orders = [r["order"] for r in c["doc"]["rounds"]]
    assert c["doc"]["settings"]["seed"] == 5 and c["doc"]["settings"]["order"] == "random"
    assert all(sorted(o) == ["A", "B"] for o in orders), orders
    assert len({tuple(o) for o in orders}) == 2, f"both orders drawn: {orders}"


def check_results(c):
    lines = open(os.path.join(c["work"], "lab.txt")).read().splitlines()
    assert len(lines) == 12 and all("round 0" not in l for l in lines), lines


def check_csv(c):
    rows = list(csv.reader(io.StringIO(c["out"])))
    assert rows[0][:6] == ["round", "position", "side", "program", "kept", "ok"], rows[0]
    assert len(rows) == 13, len(rows)
    assert rows[1][2] == "A" and rows[2][2] == "B" and rows[3][2] == "B", "in the order run"


def check_markdown(c):
    assert "| Round | Order |" in c["out"] and "| MWIPS |" in c["out"], c["out"]


def check_json_stdout(c):
    doc = json.loads(c["out"])
    assert doc["schema"] == "whetstone-ab"
    assert "B against A" in c["err"], "the table on standard error"


def check_three(c):
    comparisons = c["doc"]["comparisons"]
    assert [x["side"] for x in comparisons] == ["B", "C"]
    assert comparisons[1]["analysis"]["figures"]["mwips"]["verdict"] == "faster"
    assert [r["order"] for r in c["doc"]["rounds"][:2]] == [["A", "B", "C"], ["C", "B", "A"]]


def check_cpu_refused(c):
    assert "--cpu 999999 is not a CPU this process may use" in c["err"], c["err"]


def check_not_a_program(c):
    assert "is not a program that can be run" in c["err"], c["err"]


base = {"side-a": {"passes": 100, "mwips": A}, "side-b": {"passes": 120, "mwips": same_as_a()}}
six = ["{A}", "{B}", "--rounds", "6", "--seconds", "0.5"]
with_json = six + ["--json", "{work}/ab.json"]
seven = ["{A}", "{B}", "--rounds", "7", "--seconds", "0.5", "--json", "{work}/ab.json"]
cases = [
    ("identical builds: no clear difference, alternate order, pinned, private folder",
     base, with_json, 0, check_identical),
    ("B 3 % slower: slower, the gate fails with 4",
     dict(base, **{"side-b": {"passes": 120, "mwips": same_as_a(0.97)}}),
     with_json + ["--fail-if-slower", "1"], 4, check_slower),
    ("a child that fails: its round dropped and named",
     dict(base, **{"side-b": {"passes": 120, "mwips": same_as_a(), "exit": {"3": 1}}}),
     seven, 0, check_dropped),
    ("a child that hangs and ignores SIGTERM: killed at its time limit, its round dropped",
     dict(base, **{"side-b": {"passes": 120, "mwips": same_as_a(), "sleep": {"3": 600},
                              "ignore_term": True}}),
     seven, 0, check_hung),
    ("a self-check that fails: named, exit 3",
     dict(base, **{"side-b": {"passes": 120, "mwips": same_as_a(), "self_check": [2]}}),
     with_json, 3, check_self_check),
    ("an estimate beyond the short target time: named",
     dict(base, **{"side-b": {"passes": 120, "mwips": same_as_a(),
                              "estimate": {"4": "3 other tasks runnable on the CPUs used"}}}),
     with_json, 0, check_estimate),
    ("a side that cannot be calibrated: exit 1, nothing more run",
     dict(base, **{"side-b": {"calibration_exit": 1}}), six, 1, check_calibration_failed),
    ("a build that refuses --passes: the session ends at its first run, exit 1",
     dict(base, **{"side-b": {"refuse_passes": True}}), six, 1, check_refused_passes),
    ("four rounds with the gate: cannot judge, exit 5",
     base, ["{A}", "{B}", "--rounds", "4", "--json", "{work}/ab.json", "--fail-if-slower", "1"],
     5, check_too_few),
    ("options after -- go to every run", base, six + ["--", "--context", "lab=1"], 0,
     check_child_options),
    ("--side-option: B's own arguments after those for every run",
     base, with_json + ["--side-option", "B=--context", "--side-option=b=build=new",
                        "--side-option", "B=--context=side=b", "--", "--context", "lab=1"], 0,
     check_side_options),
    ("--side-option for a side that is not there: refused", base,
     six + ["--side-option", "C=--context"], 2,
     check_side_option_refused("--side-option C=--context: there is no side C")),
    ("--side-option without SIDE=: refused", base, six + ["--side-option", "--context"], 2,
     check_side_option_refused("--side-option --context is not SIDE=ARG")),
    ("--side-option with an option ab sets itself: refused", base,
     six + ["--side-option", "A=--passes=5"], 2,
     check_side_option_refused("A=--passes=5: --passes=5 is an option ab sets itself")),
    ("an option ab sets itself after -- is refused", base, six + ["--", "--json", "x"], 2,
     check_refused_option),
    ("--order random --seed 5", base, with_json + ["--order", "random", "--seed", "5"], 0,
     check_random),
    ("--results: the rounds' runs append their reports", base, six + ["--results", "lab.txt"], 0,
     check_results),
    ("--csv: a row per run in the order run", base, six + ["--csv"], 0, check_csv),
    ("--markdown", base, six + ["--markdown"], 0, check_markdown),
    ("--json -: the document on standard output", base, six + ["--json", "-"], 0,
     check_json_stdout),
    ("three programs: B and C each against A",
     dict(base, **{"side-c": {"passes": 90, "mwips": same_as_a(1.05)}}),
     ["{A}", "{B}", "{C}", "--rounds", "6", "--json", "{work}/ab.json"], 0, check_three),
    ("--cpu beyond the usable CPUs: refused", base, six + ["--cpu", "999999"], 2,
     check_cpu_refused),
    ("a PROGRAM that is not one: refused", base, ["{A}", "/nonexistent/whetstone"], 2,
     check_not_a_program),
]

# compare --paired: stored runs interleaved by hand, paired by time.
def stored_run(path, label, second, mwips):
    keys = ["mflops_gmean", "vax_mips", "mwips", "mflops_1", "mflops_2", "mflops_3",
            "cos_mops", "exp_mops", "fixpt_mops", "if_mops", "equal_mops"]
    document = {
        "schema": "whetstone-results", "schema_version": 1, "label": label,
        "program": {"name": "whetstone", "version": "1.2.0", "compiler": "Fake 1.0",
                    "flags": "-O2", "target": "fake-linux"},
        "context": {"date": "2027-01-03T06:00:00+00:00", "host": "fake", "logical_cpus": 1},
        "settings": {"passes": 100, "pass_scale": 100, "target_seconds": 2.0, "repeat": 1,
                     "threads": 1},
        "runs": [{"index": 1, "run_date": "2027-01-03T06:%02d:%02d+00:00" % divmod(second, 60),
                  "mwips": mwips, "total_seconds": 2.0,
                  "summary": {k: mwips * (1 + i / 10) for i, k in enumerate(keys)},
                  "self_check": {"pass": True, "non_standard": [],
                                 "lines": [" Numeric results were as expected"]}}],
    }
    with open(path, "w") as f:
        json.dump(document, f)


def run_paired(name, layout, arguments, status, wanted):
    """layout: the runs in time order, each (label, mwips)."""
    with tempfile.TemporaryDirectory() as work:
        files = []
        for k, (label, mwips) in enumerate(layout):
            path = os.path.join(work, f"run-{k:02d}.json")
            stored_run(path, label, 3 * k, mwips)
            files.append(path)
        done = subprocess.run([PROGRAM, "compare", "--paired", "--group-by", "label"] + files +
                              arguments, capture_output=True, text=True, timeout=60)
        problems = []
        if done.returncode != status:
            problems.append(f"exit status {done.returncode}, not {status}")
        for text in wanted:
            if text not in done.stdout + done.stderr:
                problems.append(f"missing: {text}")
        if problems:
            failures.append(name)
            print(f"FAILED: {name}")
            for p in problems:
                print(f"  {p}")
            print("  stdout:", done.stdout[-2000:])
            print("  stderr:", done.stderr[-2000:])
        else:
            print(f"ok: {name}")


abba = []
for r in range(8):
    a, b = ("old", A[r]), ("new", A[r] * 0.97 * JITTER[r])
    abba += [a, b] if r % 2 == 0 else [b, a]
paired_cases = [
    ("compare --paired: A B B A ... runs, 3 % slower found, the gate fails", abba,
     ["--fail-if-slower", "1"], 4,
     ["new against old, 8 rounds paired", "0.970", "slower",
      "MWIPS slower than --fail-if-slower 1 allows"]),
    ("compare --paired: two runs of one group in a row are refused",
     [abba[0], abba[3], abba[1], abba[2]] + abba[4:], [], 2,
     ["of one group follow each other in time"]),
    ("compare --paired: unequal groups are refused", abba[:-1], [], 2,
     ["the two groups hold 7 and 8 runs"]),
    ("compare --paired: four pairs cannot be judged by the gate", abba[:8],
     ["--fail-if-slower", "1"], 5, ["too few rounds for a test (4; at least 6)"]),
    ("compare --paired: one group is refused", [("old", 1000.0)] * 4, [], 2,
     ["--paired needs two groups of runs"]),
]
for name, layout, arguments, status, wanted in paired_cases:
    run_paired(name, layout, arguments, status, wanted)

for name, plan, arguments, status, check in cases:
    sides = ("side-a", "side-b", "side-c") if "{C}" in arguments else ("side-a", "side-b")
    run_case(name, plan, arguments, status, check, sides)

# A reader that goes away: `| head -1` takes the first line, and the session
# still ends in order, its folder removed, saying it could not write the table.
with tempfile.TemporaryDirectory() as work:
    programs, env = stand_ins(work, base)
    done = subprocess.run(["bash", "-c", 'set -o pipefail; "$@" | head -1', "bash", PROGRAM, "ab",
                           programs[0], programs[1], "--rounds", "6"],
                          cwd=work, env=env, capture_output=True, text=True, timeout=120)
    left = [e for e in os.listdir(work) if e.startswith("whetstone-ab-")]
    runs = len(open(os.path.join(work, "log.jsonl")).readlines())
    name = "| head -1: the session ends in order"
    if (done.returncode != 1 or left or runs != 14 or
            "cannot write the table to standard output" not in done.stderr):
        failures.append(name)
        print(f"FAILED: {name}: status {done.returncode}, left {left}, {runs} runs, "
              f"stderr {done.stderr[-500:]}")
    else:
        print(f"ok: {name}")


# A signal in round 3: the session writes what it has (the JSON says
# interrupted), ends the child under way, removes its folder and ends as the
# signal does. Ctrl-C reaches the whole process group, the child too; SIGTERM
# or a hangup sent to ab alone must still see the child ended.
def interrupt_case(name, signal_number, whole_group, nohup=False):
    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "log.jsonl")
        plan = dict(base, **{"side-b": dict(base["side-b"], sleep={"3": 2 if nohup else 30})})
        programs, env = stand_ins(work, plan)
        process = subprocess.Popen([PROGRAM, "ab", programs[0], programs[1], "--rounds", "6",
                                    "--json", os.path.join(work, "ab.json")], cwd=work, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   start_new_session=True,
                                   preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)
                                   if nohup else None)
        child = None
        deadline = time.time() + 60
        while time.time() < deadline and child is None:
            if os.path.exists(log):
                for line in open(log):
                    entry = json.loads(line)
                    if entry["round"] == 3 and entry["side"] == "side-b":
                        child = entry["pid"]
            time.sleep(0.05)
        started = time.time()
        if whole_group:
            os.killpg(process.pid, signal_number)
        else:
            os.kill(process.pid, signal_number)
        out, err = process.communicate(timeout=60)
        waited = time.time() - started
        time.sleep(0.2)  # an orphan left running is not reaped by then
        child_alive = child is not None and os.path.exists(f"/proc/{child}") and \
            open(f"/proc/{child}/stat").read().split(")")[-1].split()[0] != "Z"
        left = [e for e in os.listdir(work) if e.startswith("whetstone-ab-")]
        doc = json.load(open(os.path.join(work, "ab.json"))) if os.path.exists(
            os.path.join(work, "ab.json")) else {}
        if nohup:
            if process.returncode != 0 or left or doc.get("interrupted") or \
                    doc.get("rounds_done") != 6:
                failures.append(name)
                print(f"FAILED: {name}: status {process.returncode}, left {left}, document "
                      f"{doc.get('interrupted')} {doc.get('rounds_done')}, stderr {err[-500:]}")
            else:
                print(f"ok: {name}")
            return
        if (process.returncode not in (128 + signal_number, -signal_number) or left or
                waited > 10 or child is None or child_alive or not doc.get("interrupted") or
                doc.get("rounds_done") != 2 or "interrupted after 2 of 6 rounds" not in err):
            failures.append(name)
            print(f"FAILED: {name}: status {process.returncode}, left {left}, waited "
                  f"{waited:.1f} s, child {child} alive {child_alive}, document "
                  f"{doc.get('interrupted')} {doc.get('rounds_done')}, stderr {err[-500:]}")
        else:
            print(f"ok: {name}")


signal_cases = [
    ("Ctrl-C during a round: the rounds done written, the folder removed, status 130",
     signal.SIGINT, True),
    ("SIGTERM to ab alone during a round: the child ended too, status 143",
     signal.SIGTERM, False),
    ("SIGHUP to ab alone during a round: the child ended, the folder removed, status 129",
     signal.SIGHUP, False),
    ("a hangup of the whole group during a round: as Ctrl-C, status 129",
     signal.SIGHUP, True),
]
for name, signal_number, whole_group in signal_cases:
    interrupt_case(name, signal_number, whole_group)
# Started to ignore hangups (nohup): one sent to ab changes nothing.
interrupt_case("SIGHUP under nohup: the session runs to its end", signal.SIGHUP, False, True)

total = len(cases) + len(paired_cases) + 2 + len(signal_cases)
print(f"{total - len(failures)} of {total} cases passed")
sys.exit(1 if failures else 0)
