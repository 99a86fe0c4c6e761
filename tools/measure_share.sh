#!/usr/bin/env bash
# The verdict's cases measured on this machine: each run's MWIPS, the share
# of its CPU it had and its verdict, one line per case (docs/methodology.md).
# Usage: tools/measure_share.sh PROGRAM OUT-DIR CPU-A CPU-B CPU-C [idle-runs]
# The three CPUs must be free of other work: the busy loops and the runs are
# pinned to them. The quota case needs root and cgroup v1's cpu controller
# (or v2); it says NOT RUN otherwise.
set -uo pipefail
program=$(realpath "$1") out=$2 a=$3 b=$4 c=$5 idle_runs=${6:-10}
mkdir -p "$out"
cd "$out" || exit 1
loops=()
busy() { taskset -c "$1" sh -c 'while :; do :; done' & loops+=($!); }
# Work that takes `2` ms of every 100 ms of CPU $1: a light, steady disturbance.
duty() {
    taskset -c "$1" python3 -c "import time
while True:
    end = time.perf_counter() + $2 / 1000
    while time.perf_counter() < end: pass
    time.sleep((100 - $2) / 1000)" & loops+=($!)
}
calm() { for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done; loops=(); }
trap calm EXIT
# One line of a case from its JSON document.
line() {
    python3 - "$1" "$2" <<'PY'
import json, sys
name, path = sys.argv[1], sys.argv[2]
try:
    d = json.load(open(path))
except Exception as error:
    print(f"{name}\tNOT RUN ({error})"); sys.exit()
v = d["verdict"]
runs = d["runs"]
# The run's own thread and each thread of --threads.
shares = [r.get("conditions", {}).get("own_cpu", {}).get("share") for r in runs]
shares += [t.get("own_cpu", {}).get("share") for r in runs for t in r.get("threads", [])]
loop_shares = [l.get("share") for r in runs for l in r.get("conditions", {}).get("own_cpu", {}).get("loops", [])]
loop_low = min((s for s in loop_shares if s is not None), default=None)
scaling = [r["scaling"] for r in runs if "scaling" in r]
mwips = [r["mwips"] for r in runs]
secs = [r.get("total_seconds") for r in runs]
low = min((s for s in shares if s is not None), default=None)
print(f"{name}\truns {len(runs)}\tMWIPS {min(mwips):.0f}-{max(mwips):.0f}\tseconds {min(secs):.2f}-{max(secs):.2f}"
      f"\tshare {'?' if low is None else f'{100*low:.2f} %'}"
      f"\tlowest loop {'?' if loop_low is None else f'{100*loop_low:.2f} %'}"
      + (f"\tscaling {min(scaling):.3f}" if scaling else "")
      + f"\t{v['result']}: {'; '.join(v['reasons'])}")
PY
}
run() {  # name, then the command's words before the program's options
    local name=$1; shift
    "$@" "$program" --no-results --quiet --json "$name.json" "${extra[@]}" >/dev/null 2>&1
    line "$name" "$name.json"
}
extra=()
for k in $(seq 1 "$idle_runs"); do run "idle-$k" taskset -c "$a"; done
for ms in 1 3 10; do duty "$a" $ms; run "light-load-$ms-percent" taskset -c "$a"; calm; done
busy "$a"; run busy-same-cpu taskset -c "$a"; calm
busy "$a"; run nice-19-busy-same-cpu taskset -c "$a" nice -n 19; calm
# Stopped for 3 s, 4 s after the start (the calibration is over by then).
taskset -c "$a" "$program" --no-results --quiet --json stopped.json >/dev/null 2>&1 &
pid=$!; sleep 4; kill -STOP $pid; sleep 3; kill -CONT $pid; wait $pid; line stopped-3s stopped.json
# A busy loop during the calibration only.
busy "$a"; (sleep 0.6; calm) & taskset -c "$a" "$program" --no-results --quiet --json calibration.json >/dev/null 2>&1
wait; loops=(); line busy-during-calibration calibration.json
busy "$a"; busy "$c"; run busy-on-other-cpus-only taskset -c "$b"; calm
busy "$b"; extra=(--threads all); run threads-busy-on-one taskset -c "$a,$b,$c"; calm; extra=()
busy "$b"; extra=(--each-cpu); run each-cpu-busy-on-one taskset -c "$a,$b,$c"; calm; extra=()
busy "$a"; busy "$b"; busy "$c"; run unpinned-busy-everywhere taskset -c "$a,$b,$c"; calm
# Half a CPU by a quota, in a group of our own.
group=/sys/fs/cgroup/cpu/whetstone-share-i40
if mkdir "$group" 2>/dev/null; then
    echo 100000 >"$group/cpu.cfs_period_us"; echo 50000 >"$group/cpu.cfs_quota_us"
    sh -c "echo \$\$ >$group/cgroup.procs; exec taskset -c $a $program --no-results --quiet --json quota.json" >/dev/null 2>&1
    line quota-half-cpu quota.json
    rmdir "$group"
else
    echo "quota-half-cpu	NOT RUN (no cgroup v1 cpu controller to write)"
fi
start=$(date +%s.%N)
extra=(--repeat auto); run repeat-auto taskset -c "$c"; extra=()
echo "repeat-auto took $(python3 -c "print(round($(date +%s.%N) - $start, 1))") s"
