#!/usr/bin/env bash
# The verdict of real runs that did not have their CPU: one that shares its
# CPU with a busy loop, and one stopped (SIGSTOP) for a second during its
# timed loops. Each must be an estimate for its share, with the cause, and
# its JSON must carry the share loop by loop. Both are pinned, with the busy
# loop, to the last CPU the test may use.
# Usage: own_share_check.sh WHETSTONE WORK_DIR
# Exit status 77 (test not run) when taskset, stdbuf or python3 is missing or the
# busy loop cannot be placed on the run's CPU; under CI=true that fails.
set -uo pipefail
whetstone=$1
work_dir=$2
mkdir -p "$work_dir"
cd "$work_dir" || exit 1

not_run() {
  echo "NOT RUN: $1"
  [[ ${CI:-} == true ]] && exit 1
  exit 77
}
for tool in taskset python3 stdbuf; do
  command -v "$tool" >/dev/null || not_run "$tool is missing"
done
cpu=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))') || not_run "no CPU list"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The JSON member of the file $1 named by the Python expression $2 over d.
json_value() {
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"
}
# The reasons of the verdict of $1, one a line.
reasons() { json_value "$1" '"\n".join(d["verdict"]["reasons"])'; }
expect_share_reason() {  # file, what the reason must also say
  local found
  found=$(reasons "$1")
  grep -q "^the run had its CPU [0-9.]* % of its .*$2" <<<"$found" ||
    fail "$1: no reason of its share saying \"$2\": $found"
  [[ $(json_value "$1" 'd["runs"][0]["conditions"]["own_cpu"]["share"] < 0.8') == True ]] ||
    fail "$1: share $(json_value "$1" 'd["runs"][0]["conditions"]["own_cpu"]["share"]')"
  [[ $(json_value "$1" 'len(d["runs"][0]["conditions"]["own_cpu"]["loops"])') == 8 ]] ||
    fail "$1: not eight loops' shares"
}

# A busy loop on the run's CPU, seen running there before the run starts.
taskset -c "$cpu" sh -c 'while :; do :; done' &
busy=$!
trap 'kill $busy 2>/dev/null' EXIT
sleep 0.3
placed=$(python3 - "$busy" "$cpu" <<'PY'
import os, sys
pid, cpu = int(sys.argv[1]), int(sys.argv[2])
fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
print(os.sched_getaffinity(pid) == {cpu} and int(fields[11]) > 0)
PY
)
[[ $placed == True ]] || not_run "the busy loop is not running on CPU $cpu"
taskset -c "$cpu" "$whetstone" --seconds 0.5 --no-results --quiet --json shared.json </dev/null
status=$?
((status == 0)) || fail "shared CPU: status $status"
expect_share_reason shared.json "waited for other tasks on its CPU"
kill $busy
wait $busy 2>/dev/null
trap - EXIT

# Stopped for a second once its timed loops have begun: the console's loop
# heading tells when, its lines written as they come (stdbuf preloads a
# library, which a sanitized build's runtime must be told to accept).
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
  taskset -c "$cpu" stdbuf -oL "$whetstone" --seconds 2 --no-results --json stopped.json </dev/null >console.txt 2>&1 &
run=$!
for _ in $(seq 1 200); do
  grep -q "^Loop content" console.txt && break
  sleep 0.05
done
grep -q "^Loop content" console.txt || not_run "the run's timed loops did not begin"
sleep 0.3
kill -STOP $run
sleep 1
kill -CONT $run
wait $run
status=$?
((status == 0)) || fail "stopped run: status $status"
expect_share_reason stopped.json "stopped or not runnable for"

((failures == 0)) || exit 1
echo "PASS: a shared CPU and a stop both judged by the run's own share"
