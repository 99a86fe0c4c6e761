#!/usr/bin/env bash
# The 32-bit x86 builds and their tests:
#   i686   build-i686 with g++ -m32: the unit tests and one real run, natively;
#   win32  build-win32/whetstone.exe with MinGW-w64: the unit tests and one
#          real run under Wine, in a throwaway Wine prefix.
# Usage: run_32bit_tests.sh [i686] [win32]   (both when none is named)
#
# When a tool is missing, or this machine cannot execute 32-bit x86 programs,
# the tests are not run and the script says so plainly. That is a failure
# when WHETSTONE_REQUIRE_32BIT=1, which is the default when CI=true.
set -uo pipefail
cd "$(dirname "$0")/../.."
here=tests/x86_32

targets=("$@")
((${#targets[@]})) || targets=(i686 win32)

if [[ "${CI:-}" == true ]]; then
  required=${WHETSTONE_REQUIRE_32BIT:-1}
else
  required=${WHETSTONE_REQUIRE_32BIT:-0}
fi

not_run=()
failed=()

say() { printf '%s\n' "== 32-bit: $*"; }

not_run() {  # target, reason
  not_run+=("$1")
  say "$1 tests NOT RUN: $2"
}

# Whether the host compiler makes and runs a 32-bit x86 program. Prints why not.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
i686_problem=""
if ! printf 'int main() { return 0; }\n' >"$probe_dir/probe.cpp" ||
   ! g++ -m32 "$probe_dir/probe.cpp" -o "$probe_dir/probe" 2>/dev/null; then
  i686_problem="g++ -m32 cannot build a 32-bit program (package g++-multilib missing)"
elif ! "$probe_dir/probe" 2>/dev/null; then
  i686_problem="this machine cannot execute 32-bit x86 programs (the kernel refuses them)"
fi

run_i686() {
  if [[ "$i686_problem" == g++* ]]; then
    not_run i686 "$i686_problem"
    return
  fi
  say "building build-i686"
  if ! make --no-print-directory i686 >/dev/null; then
    failed+=(i686)
    say "i686 build FAILED"
    return
  fi
  if [[ -n "$i686_problem" ]]; then
    not_run i686 "$i686_problem; built only"
    return
  fi
  say "i686 tests"
  if ! (cd build-i686 && ctest --output-on-failure); then failed+=(i686); fi
}

run_win32() {
  local compiler windres
  compiler=$(command -v i686-w64-mingw32-g++-posix || command -v i686-w64-mingw32-g++)
  windres=$(command -v i686-w64-mingw32-windres)
  if [[ -z "$compiler" || -z "$windres" ]]; then
    not_run win32 "no MinGW-w64 i686 cross compiler (package g++-mingw-w64-i686-posix)"
    return
  fi
  say "building build-win32"
  if ! make --no-print-directory windows >/dev/null; then
    failed+=(win32)
    say "win32 build FAILED"
    return
  fi
  if ! command -v wine >/dev/null || ! command -v wineboot >/dev/null; then
    not_run win32 "Wine is not installed (packages wine and wine32)"
    return
  fi
  # Wine runs 32-bit Windows programs in a 32-bit Linux process.
  if [[ "$i686_problem" == this* ]]; then
    not_run win32 "$i686_problem, so Wine cannot run 32-bit Windows programs; built only"
    return
  fi

  # A throwaway prefix; no display, no prompts, no downloads of Mono or Gecko.
  local prefix
  prefix=$(mktemp -d /tmp/whetstone-wine.XXXXXX)
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
  unset DISPLAY WAYLAND_DISPLAY
  say "preparing a Wine prefix"
  if ! timeout 300 wineboot -i </dev/null >/dev/null 2>&1; then
    failed+=(win32)
    say "wineboot FAILED"
  else
    timeout 120 wineserver -w
    say "win32 unit tests under Wine"
    if ! (cd build-win32 && ctest --output-on-failure </dev/null); then failed+=(win32); fi
    say "win32 end-to-end run under Wine"
    if ! "$here/windows_end_to_end.sh" build-win32/whetstone.exe; then failed+=(win32); fi
  fi
  wineserver -k >/dev/null 2>&1
  timeout 60 wineserver -w >/dev/null 2>&1
  rm -rf "$prefix"
}

for target in "${targets[@]}"; do
  case "$target" in
  i686) run_i686 ;;
  win32) run_win32 ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
done

status=0
if ((${#failed[@]})); then
  say "FAILED: ${failed[*]}"
  status=1
fi
if ((${#not_run[@]})); then
  say "the 32-bit tests of ${not_run[*]} were NOT RUN"
  if [[ "$required" == 1 ]]; then
    say "they are required here (CI=true or WHETSTONE_REQUIRE_32BIT=1): failing"
    status=1
  fi
fi
if ((status == 0 && ${#not_run[@]} == 0)); then say "all passed: ${targets[*]}"; fi
exit $status
