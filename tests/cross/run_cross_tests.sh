#!/usr/bin/env bash
# The cross builds and their tests:
#   i686   build-i686 with g++ -m32: the unit tests and one real run, natively;
#   win32  build-win32/whetstone.exe (MinGW-w64 i686): the unit tests and one
#          real run under Wine's 32-bit half, in a throwaway Wine prefix;
#   win64  build-win64/whetstone.exe (MinGW-w64 x86-64): the same under Wine's
#          64-bit half.
# Usage: run_cross_tests.sh [i686] [win32] [win64]   (all when none is named)
#
# Every build is always made. When a tool is missing the tests are not run and
# the script says so plainly; that is a failure when WHETSTONE_REQUIRE_CROSS=1,
# the default when CI=true, since CI installs the tools. A machine whose kernel
# cannot execute 32-bit x86 programs at all (some virtual machines) cannot run
# the i686 and win32 tests whatever is installed: the script says so plainly
# and only the builds are checked there.
set -uo pipefail
cd "$(dirname "$0")/../.."
here=tests/cross

targets=("$@")
((${#targets[@]})) || targets=(i686 win32 win64)

if [[ "${CI:-}" == true ]]; then
  required=${WHETSTONE_REQUIRE_CROSS:-1}
else
  required=${WHETSTONE_REQUIRE_CROSS:-0}
fi

missing_tools=()
cannot_execute=()
failed=()
passed=()

say() { printf '%s\n' "== cross: $*"; }

# Whether the host compiler makes and runs a 32-bit x86 program.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
has_multilib=1
runs_32bit=0
printf 'int main() { return 0; }\n' >"$probe_dir/probe.cpp"
if ! g++ -m32 "$probe_dir/probe.cpp" -o "$probe_dir/probe" 2>/dev/null; then
  has_multilib=0
elif "$probe_dir/probe" 2>/dev/null; then
  runs_32bit=1
fi
no_32bit="this machine's kernel cannot execute 32-bit x86 programs (Exec format error)"

build() {  # target, make target
  say "building $1"
  if ! make --no-print-directory "$2" >"$probe_dir/build-$1.log" 2>&1; then
    cat "$probe_dir/build-$1.log"
    say "$1 build FAILED"
    failed+=("$1")
    return 1
  fi
}

# What can be checked of a Windows executable without running it: its format,
# that it needs no DLL beyond the system's kernel32 and msvcrt, that it calls
# the real system functions, and that it carries the manifest that names the
# Windows versions it supports.
check_windows_image() {  # target, executable, objdump program, expected format
  local target=$1 exe=$2 objdump=$3 format=$4 problems=()
  local headers
  headers=$("$objdump" -p "$exe" 2>&1)
  grep -q "file format $format" <<<"$headers" || problems+=("not $format")
  local dlls
  dlls=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | sort | tr '\n' ' ')
  [[ "$dlls" == "KERNEL32.dll msvcrt.dll " ]] || problems+=("imports [$dlls]")
  local call
  for call in QueryPerformanceCounter QueryPerformanceFrequency GetVersionExA GlobalMemoryStatusEx \
              GetSystemInfo Sleep CreateFileA WriteFile; do
    grep -Eq "[[:space:]]$call\$" <<<"$headers" || problems+=("no import of $call")
  done
  local versions
  versions=$(strings "$exe" | grep -o 'supportedOS Id="{[^}]*}"' | sort -u | wc -l)
  ((versions == 5)) || problems+=("manifest names $versions Windows versions, not 5")
  if ((${#problems[@]})); then
    say "$target executable: ${problems[*]}"
    return 1
  fi
  say "$target executable: $format, imports only KERNEL32.dll and msvcrt.dll, manifest with 5 versions"
}

# On 32-bit x86 the program's double arithmetic must run on SSE2, which rounds
# every step once to double; the x87 unit, left at 64-bit precision by the
# start-up code, may only do the arithmetic of the N5 and N8 asm, which sets
# 53-bit precision itself: 8 add, subtract, multiply or divide instructions
# in each of N5's two statements and 5 in N8's, 21 in all, in run_loops.
check_x87_arithmetic() {  # target, objdump program, libraries...
  local target=$1 objdump=$2
  shift 2
  local uses
  uses=$("$objdump" -d --no-show-raw-insn "$@" |
         awk '/^[0-9a-f]+ <.*>:$/ { name = $2 }
              /\tf(add|sub|mul|div|sqrt|iadd|isub|imul|idiv)[a-z]*( |$)/ { count[name]++ }
              END { for (n in count) printf "%s %d\n", n, count[n] }' | sed 's/[<>:]//g; s/^_*/_/')
  if [[ "$uses" != "_Z9run_loopsiii 21" ]]; then
    say "$target: x87 arithmetic outside the N5 and N8 kernels: ${uses//$'\n'/, }"
    return 1
  fi
  say "$target: the only x87 arithmetic is the 21 instructions of the N5 and N8 kernels"
}

run_i686() {
  if ((!has_multilib)); then
    missing_tools+=(i686)
    say "i686 tests NOT RUN: g++ -m32 cannot build a 32-bit program (package g++-multilib)"
    return
  fi
  build i686 i686 || return
  if ! readelf -h build-i686/whetstone | grep -q 'Machine: *Intel 80386'; then
    say "i686 executable is not a 32-bit x86 program"
    failed+=(i686)
    return
  fi
  if ! check_x87_arithmetic i686 objdump build-i686/libwhet_*.a; then
    failed+=(i686)
    return
  fi
  if ((!runs_32bit)); then
    cannot_execute+=(i686)
    say "i686 tests NOT RUN: $no_32bit; built only"
    return
  fi
  say "i686 tests"
  if (cd build-i686 && ctest --output-on-failure); then passed+=(i686); else failed+=(i686); fi
}

run_windows() {  # target, make target, build folder, compiler prefix, wine program, wine arch
  local target=$1 make_target=$2 folder=$3 prefix=$4 wine_program=$5 arch=$6
  if ! command -v "$prefix-g++-posix" >/dev/null && ! command -v "$prefix-g++" >/dev/null ||
     ! command -v "$prefix-windres" >/dev/null; then
    missing_tools+=("$target")
    say "$target tests NOT RUN: no MinGW-w64 cross compiler $prefix-g++"
    return
  fi
  build "$target" "$make_target" || return
  local format=pei-i386
  [[ "$target" == win64 ]] && format=pei-x86-64
  if ! check_windows_image "$target" "$folder/whetstone.exe" "$prefix-objdump" "$format" ||
     { [[ "$target" == win32 ]] && ! check_x87_arithmetic win32 "$prefix-objdump" "$folder"/libwhet_*.a; }; then
    failed+=("$target")
    return
  fi
  if [[ "$target" == win32 ]] && ((!runs_32bit)); then
    cannot_execute+=("$target")
    say "$target tests NOT RUN: $no_32bit, and Wine runs 32-bit Windows programs in 32-bit processes; built only"
    return
  fi
  if ! command -v "$wine_program" >/dev/null || ! command -v wineboot >/dev/null; then
    missing_tools+=("$target")
    say "$target tests NOT RUN: $wine_program is not installed"
    return
  fi

  # A throwaway prefix; no display, no prompts, no downloads of Mono or Gecko.
  local wine_prefix ok=1
  wine_prefix=$(mktemp -d /tmp/whetstone-wine.XXXXXX)
  export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=$arch
  export WHETSTONE_WINE=$wine_program
  unset DISPLAY WAYLAND_DISPLAY
  say "preparing a $arch Wine prefix"
  if ! timeout 300 "$wine_program" wineboot -i </dev/null >/dev/null 2>&1; then
    say "$target: wineboot FAILED"
    ok=0
  else
    timeout 120 wineserver -w
    say "$target unit tests under Wine"
    (cd "$folder" && ctest --output-on-failure </dev/null) || ok=0
    say "$target end-to-end run under Wine"
    "$here/windows_end_to_end.sh" "$folder/whetstone.exe" || ok=0
    say "$target on a disk that fills part way, under Wine"
    tests/hostile/windows_disk_full.sh "$folder/whetstone.exe" || ok=0
  fi
  wineserver -k >/dev/null 2>&1
  timeout 60 wineserver -w >/dev/null 2>&1
  rm -rf "$wine_prefix"
  if ((ok)); then passed+=("$target"); else failed+=("$target"); fi
}

wine64_program=$(command -v wine64 || echo /usr/lib/wine/wine64)
for target in "${targets[@]}"; do
  case "$target" in
  i686) run_i686 ;;
  win32) run_windows win32 windows build-win32 i686-w64-mingw32 wine win32 ;;
  win64) run_windows win64 windows64 build-win64 x86_64-w64-mingw32 "$wine64_program" win64 ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
done

status=0
((${#passed[@]})) && say "passed: ${passed[*]}"
if ((${#failed[@]})); then
  say "FAILED: ${failed[*]}"
  status=1
fi
if ((${#cannot_execute[@]})); then
  say "NOT RUN on this machine (it cannot execute 32-bit x86 code), built only: ${cannot_execute[*]}"
fi
if ((${#missing_tools[@]})); then
  say "NOT RUN for want of tools: ${missing_tools[*]}"
  if [[ "$required" == 1 ]]; then
    say "the tools are required here (CI=true or WHETSTONE_REQUIRE_CROSS=1): failing"
    status=1
  fi
fi
exit $status
