#!/usr/bin/env bash
# One real `whetstone ab` session: the program against a copy of itself, six
# rounds of 0.5 s runs, every child a real run with a given pass count: every
# run's self-check passed and it ran its side's calibrated count, the gate
# judged (a limit of 50 % that only a broken session fails: what the verdict
# says of a real machine is the simulation's to show, and a busy test machine
# can tilt six short rounds), and no report or temporary folder is left
# behind. Usage: ab_real_session.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/copy" || exit 1
cd "$work" || exit 1
export TMPDIR=$work
"$program" ab "$program" ./copy --rounds 6 --seconds 0.5 --json ab.json --fail-if-slower 50 \
    >out.txt 2>err.txt
status=$?
cat out.txt err.txt
fail() { echo "FAILED: $*"; exit 1; }
[[ $status == 0 ]] || fail "exit status $status"
python3 - ab.json <<'PY' || fail "the document"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["schema_version"] == 1
a = d["comparisons"][0]["analysis"]["figures"]["mwips"]
assert a["verdict"] in ("faster", "slower", "no clear difference"), a["verdict"]
assert 0.5 < a["ratio"] < 2 and a["ratio_low"] <= a["ratio"] <= a["ratio_high"], a
assert d["comparisons"][0]["gate"]["outcome"] == "pass"
for side in d["sides"]:
    assert side["passes"] > 0 and not side["calibration"]["passes_given"]
    assert len(side["runs"]) == 6
    for run in side["runs"]:
        assert run["ok"] and run["self_check"]["passed"], run
        assert run["passes_given"] and run["passes"] == side["passes"], run
assert d["sides"][0]["build"]["compiler"] == d["sides"][1]["build"]["compiler"]
PY
[[ ! -e Whets.txt ]] || fail "a Whets.txt was written"
! ls -d whetstone-ab-* 2>/dev/null || fail "a private folder was left behind"
echo "ok: a real session of the program against itself"
