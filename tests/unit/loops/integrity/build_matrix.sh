#!/usr/bin/env bash
# Every build measures the real work. For each cell of the matrix (g++ and
# clang++, each at -O2 and at -O3 -march=native -flto) this builds the loops
# library and the probe, then
#   1. checks the eight result values of run_loops(1, 100, 1) bit for bit;
#   2. counts, under callgrind, the instructions each loop executes between
#      timer_start and timer_stop at PASSES and at 2 x PASSES passes: the count
#      must double with the passes, loop by loop (a folded or hoisted kernel
#      does not grow with its passes), and each iteration must execute at least
#      as many instructions as its statements have operations;
#   3. checks from callgrind's call counts that N2 calls array_step
#      14 x 100 x passes times and that no loop calls anything else: the
#      number of other calls must not grow with the passes.
# Usage: build_matrix.sh SOURCE_DIR WORK_DIR [CELL...]   (cells: gcc-O2 gcc-O3-lto clang-O2 clang-O3-lto)
set -uo pipefail

source_dir=$(cd "$1" && pwd)
work_dir=$2
shift 2
cells=("$@")
((${#cells[@]})) || cells=(gcc-O2 gcc-O3-lto clang-O2 clang-O3-lto)
passes=2
mkdir -p "$work_dir"
command -v valgrind >/dev/null || { echo "valgrind is needed: apt-get install valgrind"; exit 1; }

# Iterations per pass at pass_scale 100, and the fewest instructions one
# iteration can take: one per arithmetic operation, copy or test of its
# statements (N2's iteration is one array_step call of 6 x 16 operations).
iterations=(0 12000 1400 34500 21000 3199 89900 61600 9300)
min_per_iteration=(0 16 96 3 6 26 6 3 6)

failures=0
fail() { echo "FAIL [$cell] $*"; failures=$((failures + 1)); }

# Prints "name instructions array_step_calls other_calls" for one callgrind dump.
summarise_dump() {
  awk '
    /^desc: Trigger: Client Request:/ { name = $NF }
    /^totals:/ { total = $2 }
    /^cfn=/ { target = substr($0, 5) }
    /^calls=/ {
      split(substr($0, 7), field, " ")
      if (target ~ /array_step/) steps += field[1]
      else if (target !~ /QueryPerformance|timer_start|timer_stop/) others += field[1]
    }
    END { printf "%s %d %d %d\n", name, total, steps, others }' "$1"
}

# Runs the probe under callgrind; leaves one summary line per loop in $2.
count_instructions() {
  local probe=$1 out=$2 run_passes=$3 dumps
  dumps=$(mktemp -d "$work_dir/dumps.XXXXXX")
  if ! timeout 300 valgrind --tool=callgrind --collect-atstart=no --compress-strings=no \
      --compress-pos=no --dump-instr=no --dump-line=no \
      --callgrind-out-file="$dumps/out.%p" "$probe" count "$run_passes" >"$dumps/log" 2>&1; then
    cat "$dumps/log"
    return 1
  fi
  : >"$out"
  for n in 1 2 3 4 5 6 7 8; do
    summarise_dump "$(ls "$dumps"/out.*."$n")" >>"$out"
  done
  rm -rf "$dumps"
}

for cell in "${cells[@]}"; do
  case $cell in
    gcc-O2)       cxx=g++;     flags="-O2";                      ar=gcc-ar; ranlib=gcc-ranlib ;;
    gcc-O3-lto)   cxx=g++;     flags="-O3 -march=native -flto"; ar=gcc-ar; ranlib=gcc-ranlib ;;
    clang-O2)     cxx=clang++; flags="-O2";                      ar=ar;     ranlib=ranlib ;;
    clang-O3-lto) cxx=clang++; flags="-O3 -march=native -flto"; ar=ar;     ranlib=ranlib ;;
    *) echo "unknown cell $cell"; exit 2 ;;
  esac
  build="$work_dir/$cell"
  echo "== $cell: $cxx $flags"
  if ! cmake -S "$source_dir/tests/unit/loops/integrity/cell" -B "$build" -DWHET_SOURCE_DIR="$source_dir" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="$flags" \
      -DCMAKE_AR="$(command -v $ar)" -DCMAKE_RANLIB="$(command -v $ranlib)" >"$build.configure.log" 2>&1 \
    || ! cmake --build "$build" --target loop_probe -j 2 >"$build.build.log" 2>&1; then
    cat "$build.configure.log" "$build.build.log" 2>/dev/null
    fail "build failed"
    continue
  fi
  if grep -q -i 'warning' "$build.build.log"; then
    grep -i -A3 'warning' "$build.build.log"
    fail "compiler warnings"
  fi

  probe="$build/loop_probe"
  "$probe" results || fail "result values differ"

  if ! count_instructions "$probe" "$build.counts.1" "$passes" \
    || ! count_instructions "$probe" "$build.counts.2" $((2 * passes)); then
    fail "callgrind run failed"
    continue
  fi
  printf '   %-4s %12s %12s %6s %10s %12s\n' loop "Ir(P=$passes)" "Ir(P=$((2 * passes)))" ratio "Ir/iter" array_step
  for n in 1 2 3 4 5 6 7 8; do
    read -r name1 ir1 steps1 others1 < <(sed -n "${n}p" "$build.counts.1")
    read -r name2 ir2 steps2 others2 < <(sed -n "${n}p" "$build.counts.2")
    if [[ $name1 != "N$n" || $name2 != "N$n" ]]; then
      fail "dump $n is named $name1/$name2"
      continue
    fi
    ratio=$(awk -v a="$ir1" -v b="$ir2" 'BEGIN { printf "%.4f", (a > 0 ? b / a : 0) }')
    per_iteration=$(awk -v a="$ir1" -v b="$ir2" -v i="${iterations[$n]}" -v p="$passes" \
      'BEGIN { printf "%.2f", (b - a) / (i * p) }')
    printf '   N%-3d %12d %12d %6s %10s %12d\n' "$n" "$ir1" "$ir2" "$ratio" "$per_iteration" "$steps2"
    awk -v r="$ratio" 'BEGIN { exit !(r >= 1.9 && r <= 2.1) }' \
      || fail "N$n: instructions grow by $ratio, not 2, when the passes double"
    awk -v x="$per_iteration" -v m="${min_per_iteration[$n]}" 'BEGIN { exit !(x >= m) }' \
      || fail "N$n: $per_iteration instructions per iteration, fewer than its ${min_per_iteration[$n]} operations"
    expected_steps1=0 expected_steps2=0
    if ((n == 2)); then
      expected_steps1=$((1400 * passes)) expected_steps2=$((2800 * passes))
    fi
    ((steps1 == expected_steps1 && steps2 == expected_steps2)) \
      || fail "N$n: $steps1 and $steps2 calls of array_step, expected $expected_steps1 and $expected_steps2"
    # Calls that repeat with the passes or iterations; the few that callgrind
    # books to the first interval for frames already on the stack do not.
    ((others1 == others2)) || fail "N$n: $others1 / $others2 calls of other procedures: its loop calls something"
  done
done

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all cells measure the real work"
