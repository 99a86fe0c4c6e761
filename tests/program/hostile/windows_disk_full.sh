#!/usr/bin/env bash
# The Windows executable under Wine on a disk that fills part way through the
# report: an 8 KB tmpfs whose Whets.txt of 3,900 bytes has room for 196 bytes
# of the report and no block after them. The report must be written whole or
# not at all: the earlier bytes stay exactly, standard error names the file,
# and the status is 1. Mounting needs root; elsewhere the case says NOT RUN
# and exits 77, which CTest reports as skipped.
# Usage: windows_disk_full.sh path/to/whetstone.exe   (with WINEPREFIX set up)
set -uo pipefail
exe=$(realpath "$1")
if ((EUID != 0)); then
  echo "NOT RUN: a disk that fills part way needs root to mount a small tmpfs"
  exit 77
fi
scratch=$(mktemp -d)
disk=$scratch/disk
mkdir "$disk"
if ! mount -t tmpfs -o size=8k,mode=755 whetstone-test "$disk" 2>"$scratch/mount.err"; then
  echo "NOT RUN: cannot mount a tmpfs here: $(cat "$scratch/mount.err")"
  rm -rf "$scratch"
  exit 77
fi
trap 'umount "$disk" 2>/dev/null || umount -l "$disk"; rm -rf "$scratch"' EXIT

head -c 4096 /dev/zero >"$disk/other"
head -c 3900 /dev/urandom >"$disk/Whets.txt"
cp "$disk/Whets.txt" "$scratch/before"
# Wine, through the script that starts again a program Wine never started
# (its notes apart from the program's standard error).
export WINE_RUN_NOTES=$scratch/wine-notes
wine_run=$(cd "$(dirname "$0")/../../cross" && pwd)/wine_run.sh
(cd "$disk" && exec timeout 600 "$wine_run" "${WHETSTONE_WINE:-wine}" "$exe" </dev/null >"$scratch/out" 2>"$scratch/err")
status=$?

[[ -s "$scratch/wine-notes" ]] && cat "$scratch/wine-notes"
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
((status == 1)) || fail "exit status $status, expected 1"
[[ $(cat "$scratch/err") == "whetstone: cannot write Whets.txt: "* ]] ||
  fail "standard error: [$(cat "$scratch/err")]"
cmp -s "$scratch/before" "$disk/Whets.txt" ||
  fail "Whets.txt changed: $(stat -c %s "$disk/Whets.txt") bytes instead of 3900"
if ((failures)); then exit 1; fi
echo "a disk that fills part way: Whets.txt kept byte for byte, $(cat "$scratch/err"), status 1"
