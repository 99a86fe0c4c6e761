#!/usr/bin/env bash
# Installs the Debian package on this machine, checks that the program runs
# and its manual page is found, then removes it: none of its files may be
# left behind. Usage: tools/check_package.sh whetstone_VERSION_ARCH.deb
# (as root: it changes the machine's packages).
set -euo pipefail
deb=$1
say() { printf '== package: %s\n' "$*"; }

if dpkg-query -W -f='${db:Status-Status}' whetstone 2>/dev/null | grep -qx installed; then
  echo "== package: a whetstone package is installed already; not touching it" >&2
  exit 1
fi
say "$(dpkg-deb -f "$deb" Package Version Architecture Depends | tr '\n' ' ')"
# Debian's own checks of a package: clean, but for the overrides it ships,
# each with its reason.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" || { echo "lintian found the above in $deb" >&2; exit 1; }
  say "lintian: clean ($(lintian --show-overrides "$deb" | grep -c '^O:') tags overridden, with reasons)"
else
  echo "== package: lintian is missing (package lintian): the package's own checks NOT RUN" >&2
  [[ ${CI:-} == true ]] && exit 1
fi
dpkg -i "$deb" >/dev/null
mapfile -t files < <(dpkg -L whetstone)
status=0
removed=0
remove() { ((removed)) || dpkg -r whetstone >/dev/null; removed=1; }
trap remove EXIT

version=$(/usr/bin/whetstone --version | head -n 1)
say "installed: $version"
[[ $version == "whetstone "* ]] || { echo "unexpected --version: $version" >&2; status=1; }
manual=$(man -w whetstone) || { echo "man -w whetstone found no manual page" >&2; status=1; }
say "manual page: ${manual:-none}"
for wanted in /usr/share/bash-completion/completions/whetstone /usr/share/doc/whetstone/README.md \
              /usr/share/zsh/vendor-completions/_whetstone \
              /usr/share/fish/vendor_completions.d/whetstone.fish \
              /usr/share/doc/whetstone/docs/schemas/whetstone-results.schema.json \
              /usr/share/doc/whetstone/docs; do
  [[ -e $wanted ]] || { echo "not installed: $wanted" >&2; status=1; }
done

remove
left=()
for file in "${files[@]}"; do
  # Folders the system shares with other packages stay; the package's own go.
  [[ -d $file ]] && [[ $file != */whetstone* ]] && continue
  [[ -e $file || -L $file ]] && left+=("$file")
done
if ((${#left[@]})); then
  echo "left behind after dpkg -r: ${left[*]}" >&2
  status=1
fi
dpkg-query -W whetstone >/dev/null 2>&1 &&
  [[ $(dpkg-query -W -f='${db:Status-Status}' whetstone) != not-installed ]] &&
  { echo "dpkg still lists whetstone" >&2; status=1; }
((status == 0)) && say "installed, ran, found its manual page, and removed with nothing left (${#files[@]} paths)"
exit $status
