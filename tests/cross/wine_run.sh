#!/usr/bin/env bash
# How the Windows builds' tests start a program under Wine: CTest through the
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR, the end-to-end scripts by name.
# Usage: wine_run.sh WINE PROGRAM [ARGUMENT...]
#
# Now and then Wine ends at once, with a failing status, before the program
# has said a word (seen once in about ten runs of a Windows build's tests).
# Every program run so prints before it does anything else, so a run that
# ends so has not started, and is started once more, saying so, at most
# twice. A program that said anything, or ended well, is never run again: its
# status is the test's.
#
# What the program writes to standard output and standard error comes out on
# the same streams once it has ended (also when the run is stopped). The note
# that it was started again goes to standard error, or, when WINE_RUN_NOTES
# names a file, there, for a script that checks the program's own standard
# error.
set -uo pipefail
wine=$1
shift
out=$(mktemp)
err=$(mktemp)
replay() {
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
}
trap 'replay; exit 143' TERM
trap 'replay; exit 130' INT

for attempt in 1 2 3; do
  started=$SECONDS
  "$wine" "$@" >"$out" 2>"$err"
  status=$?
  if ((status == 0)) || [[ -s "$out" || -s "$err" ]] || ((attempt == 3)); then
    replay
    exit "$status"
  fi
  note="wine_run: Wine ended with status $status after $((SECONDS - started)) s before"
  note+=" $(basename "$1") said a word: it never started; starting it again"
  if [[ -n "${WINE_RUN_NOTES:-}" ]]; then
    echo "$note" >>"$WINE_RUN_NOTES"
  else
    echo "$note" >&2
  fi
done
