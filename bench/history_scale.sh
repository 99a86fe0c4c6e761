#!/bin/bash
# How `whetstone history` grows with the runs it reads: 10,000, 100,000 and
# 1,000,000 stored runs of a hundred machines (one Whets.txt each, the same
# runs in one file, and JSON documents of 100 runs), one machine's runs
# alone, and compare over one machine's reports; wall time and peak memory
# from /usr/bin/time -v. A measurement, not a test.
#   history_scale.sh WHETSTONE [SCRATCH_DIR] [RUNS...]
set -eu
whetstone=$(readlink -f "$1")
scratch=${2:-$(mktemp -d)}
shift $(($# < 2 ? $# : 2))
sizes=${*:-10000 100000 1000000}
here=$(dirname "$(readlink -f "$0")")
mkdir -p "$scratch"
cd "$scratch"

measure() {  # LABEL COMMAND...
    local label=$1; shift
    /usr/bin/time -v "$@" > /dev/null 2> time.txt || true
    local elapsed peak
    elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
    printf '%-44s %10s s %8d MB\n' "$label" "$elapsed" $((peak / 1024))
}

for runs in $sizes; do
    [ -d "txt-$runs" ] || python3 "$here/stored_runs.py" "txt-$runs" "$runs"
    [ -f "all-$runs.txt" ] || cat "txt-$runs"/*.txt > "all-$runs.txt"
    [ -d "json-$runs" ] || python3 "$here/stored_runs.py" "json-$runs" "$runs" --format json
    [ -d "one-$runs" ] || python3 "$here/stored_runs.py" "one-$runs" "$runs" --machines 1
    measure "history, $runs runs, 100 Whets.txt" "$whetstone" history "txt-$runs"/*.txt
    measure "history, $runs runs, one Whets.txt" "$whetstone" history "all-$runs.txt"
    measure "history, $runs runs, JSON of 100 runs" "$whetstone" history "json-$runs"/*.json
    # One machine's series alone: the fit is quadratic in a flat stretch.
    [ "$runs" -le 100000 ] &&
        measure "history, $runs runs of one machine" "$whetstone" history "one-$runs/m000.txt"
    # compare's reader over one machine's reports (one group: a row a report).
    measure "compare, $runs runs of one machine" "$whetstone" compare "one-$runs/m000.txt"
done
