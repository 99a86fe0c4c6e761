#!/usr/bin/env bash
# `make -n` changes nothing: every target is tried as a dry run in a copy of
# the Makefile whose scripts and tools only leave a mark when they run. A
# mark means a dry run would have installed packages, registered an emulator,
# made a Wine prefix, built or tested something.
# Usage: dry_run_check.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
marks=$work/marks

cp "$source_dir/Makefile" "$work/"
mkdir -p "$work/tools" "$work/tests/cross" "$work/bin"
stub() {  # path
  printf '#!/bin/sh\necho "$0 $*" >>%q\n' "$marks" >"$1"
  chmod +x "$1"
}
for script in tools/setup.sh tools/check_package.sh tools/test_fresh.sh tools/tidy.sh tests/cross/setup_host.sh; do
  stub "$work/$script"
done
for tool in cmake ctest cpack apt-get dpkg mktemp; do
  stub "$work/bin/$tool"
done

status=0
for target in "" all run build check test test-cross test-mpi test-emulated test-package \
              test-fresh test-sanitize tidy install deb mpi test-i686 test-win32 test-win64 test-aarch64 \
              clean help; do
  for ci in "" true; do
    rm -f "$marks"
    if ! (cd "$work" && PATH="$work/bin:$PATH" CI=$ci make -n $target >"$work/out" 2>&1); then
      echo "make -n ${target:-(no target)} CI=$ci failed:"; sed 's/^/    /' "$work/out"; status=1
    fi
    if [[ -e $marks ]]; then
      echo "make -n ${target:-(no target)} CI=$ci ran:"; sed 's/^/    /' "$marks"; status=1
    fi
  done
done
[[ $status == 0 ]] && echo "make -n changed nothing for any target"
exit $status
