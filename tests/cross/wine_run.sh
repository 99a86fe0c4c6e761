#!/usr/bin/env bash
# How CTest runs a Windows build's test programs: under Wine (the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR).
# Usage: wine_run.sh WINE PROGRAM [ARGUMENT...]
#
# Now and then Wine ends at once, with a failing status, before the program
# has said a word (seen once in about ten runs of a Windows build's tests).
# Every test program prints before it does anything, so a run that ends so
# has not started, and is started once more, saying so, at most twice. A
# program that printed anything, or ended well, is never run again: its
# status is the test's.
# The program's standard error comes out with its standard output, as CTest
# keeps them anyway.
set -uo pipefail
wine=$1
shift
said=$(mktemp)
trap 'rm -f "$said"' EXIT

for attempt in 1 2 3; do
  started=$SECONDS
  "$wine" "$@" 2>&1 | tee "$said"
  status=${PIPESTATUS[0]}
  if ((status == 0)) || [[ -s "$said" ]] || ((attempt == 3)); then
    exit "$status"
  fi
  echo "wine_run: Wine ended with status $status after $((SECONDS - started)) s before" \
       "$(basename "$1") said a word: it never started; starting it again"
done
