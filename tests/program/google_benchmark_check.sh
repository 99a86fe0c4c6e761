#!/usr/bin/env bash
# Google Benchmark's own compare.py (Debian's libbenchmark-tools) reads two
# documents of `--json-format google-benchmark` from real short runs: it must
# succeed and name every loop's benchmark, MWIPS and their aggregates.
# Usage: google_benchmark_check.sh WHETSTONE WORK_DIR
# Exit status 77 (test not run) when compare.py is missing.
set -uo pipefail
whetstone=$1
work_dir=$2
compare=/usr/share/benchmark/compare.py
if [[ ! -r $compare ]]; then
  echo "NOT RUN: $compare is missing (apt-get install libbenchmark-tools)"
  exit 77
fi
# The package's scripts are for the system's own python3, which has scipy.
python=/usr/bin/python3
[[ -x $python ]] || python=python3
mkdir -p "$work_dir"
cd "$work_dir" || exit 1
rm -f a.json b.json
for side in a b; do
  "$whetstone" --seconds 0.5 --repeat 2 --no-results --quiet --json "$side.json" \
    --json-format google-benchmark || { echo "FAIL: the run for $side.json failed"; exit 1; }
done
if ! "$python" "$compare" --no-color benchmarks a.json b.json >compare.txt 2>&1; then
  echo "FAIL: compare.py failed:"
  cat compare.txt
  exit 1
fi
cat compare.txt
failures=0
for name in N1_floating_point N2_floating_point N3_if_then_else N4_fixed_point N5_sin_cos_etc \
  N6_floating_point N7_assignments N8_exp_sqrt_etc MWIPS; do
  for suffix in "" _pvalue _mean _median _stddev; do
    grep -q "^whetstone/$name$suffix " compare.txt ||
      { echo "FAIL: compare.py does not show whetstone/$name$suffix"; failures=$((failures + 1)); }
  done
done
grep -q '^OVERALL_GEOMEAN ' compare.txt || { echo "FAIL: no OVERALL_GEOMEAN"; failures=$((failures + 1)); }
((failures == 0)) || exit 1
echo "compare.py reads both exports"
