#!/usr/bin/env bash
# The sources against .clang-tidy's checks: every file of src/ that this
# machine builds, each compiled on its own as clang++ would compile it in a
# release build, with the headers of src/ it includes.
#
#   tools/tidy.sh [BUILD_FOLDER]    (build-tidy by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tidy}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DWHETSTONE_TESTS=OFF -DWHETSTONE_BENCH=OFF -DWHETSTONE_UNITY_BUILD=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
run-clang-tidy -quiet -p "$build" -j 2 "^$root/src/.*\.cpp$"
