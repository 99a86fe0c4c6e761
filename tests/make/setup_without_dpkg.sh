#!/usr/bin/env bash
# tools/setup.sh on a system without dpkg: with every tool of the program's
# build on the PATH it passes (status 0, nothing said), with one missing it
# names it and how to install it elsewhere (status 2), and the Debian-only
# steps say so (status 2). The PATH is a folder of links to this machine's
# tools, dpkg's left out. Usage: setup_without_dpkg.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
source_dir=$1
bin=$2/bin
rm -rf "$bin" && mkdir -p "$bin"
for tool in sh make cmake ninja c++ id grep dirname printf cat; do
  found=$(command -v "$tool") || { echo "NOT RUN: no $tool here"; exit 77; }
  ln -s "$found" "$bin/$tool"
done
failures=0
check() {  # what, expected status, expected text (a pattern), step
  local out status
  out=$(PATH=$bin sh "$source_dir/tools/setup.sh" "$4" 2>&1)
  status=$?
  if [[ $status == "$2" && $out == $3 ]]; then
    echo "ok: $1 (status $status)"
  else
    echo "FAILED: $1: status $status, said: $out"
    failures=$((failures + 1))
  fi
}
check "every tool there: run" 0 "" run
check "every tool there: install" 0 "" install
rm "$bin/ninja"
check "ninja missing: named, with other systems' commands" 2 \
      "*missing: ninja*Fedora:*ninja-build*Arch:*Homebrew:*" run
check "the test set is Debian's" 2 "*no dpkg*" test
((failures == 0))
