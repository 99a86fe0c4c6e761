#!/usr/bin/env bash
# Builds the fuzz target of the results reader with clang++ (libFuzzer, ASan,
# UBSan) in WORK_DIR and runs it briefly from the committed seed corpus of
# real reports: a fixed number of runs from a fixed seed, the total time
# capped, each input limited in time. Any crash, hang, leak or sanitizer
# report fails. New inputs go to WORK_DIR, never into the committed corpus.
# Usage: run_fuzz.sh SOURCE_DIR WORK_DIR [RUNS [MAX_SECONDS]]
# Exit status 77 (test not run) when clang++ or its libFuzzer runtime is
# missing, which fails instead when CI=true.
set -uo pipefail
source_dir=$(cd "$1" && pwd)
work_dir=$2
runs=${3:-30000}
max_seconds=${4:-120}
mkdir -p "$work_dir"

not_run() {
  echo "NOT RUN: $1 (apt-get install clang libclang-rt-14-dev)"
  [[ ${CI:-} == true ]] && exit 1
  exit 77
}
command -v clang++ >/dev/null || not_run "clang++ is missing"

build="$work_dir/build"
if ! cmake -S "$source_dir/tests/unit/compare/fuzz" -B "$build" -DWHET_SOURCE_DIR="$source_dir" \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >"$work_dir/configure.log" 2>&1; then
  cat "$work_dir/configure.log"
  echo "FAIL: the fuzz build could not be configured"
  exit 1
fi
if ! cmake --build "$build" -j 2 >"$work_dir/build.log" 2>&1; then
  if grep -q -E 'libclang_rt\.fuzzer|cannot find .*fuzzer' "$work_dir/build.log"; then
    not_run "the libFuzzer runtime is missing"
  fi
  cat "$work_dir/build.log"
  echo "FAIL: the fuzz target did not build"
  exit 1
fi
if grep -q -i 'warning' "$work_dir/build.log"; then
  grep -i -A3 'warning' "$work_dir/build.log"
  echo "FAIL: compiler warnings"
  exit 1
fi

rm -rf "$work_dir/new" "$work_dir/artifacts"
mkdir -p "$work_dir/new" "$work_dir/artifacts"
"$build/fuzz_compare" -seed=1 -runs="$runs" -max_total_time="$max_seconds" -timeout=10 \
  -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$work_dir/artifacts/" "$work_dir/new" "$source_dir/tests/unit/compare/fuzz/corpus" \
  >"$work_dir/fuzz.log" 2>&1
status=$?
grep -E '^(INFO: seed corpus|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb)' "$work_dir/fuzz.log"
if ((status != 0)) || grep -q -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: ' "$work_dir/fuzz.log"; then
  tail -60 "$work_dir/fuzz.log"
  ls -l "$work_dir/artifacts"
  echo "FAIL: the fuzz run found a fault (exit status $status)"
  exit 1
fi
echo "fuzzing found nothing"
