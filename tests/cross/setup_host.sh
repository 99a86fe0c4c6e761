#!/usr/bin/env bash
# Prepares this machine to run one cross build's tests, then runs them (the
# Makefile's test-i686, test-win32, test-win64, test-aarch64, test-emulated):
#
#   setup_host.sh TARGET -- COMMAND...
#       TARGET is i686, win32, win64 or aarch64. Registers qemu-i386 for the
#       32-bit programs where needed, makes a throwaway Wine prefix for the
#       Windows builds, then runs COMMAND (the build and its ctest) with
#       WHETSTONE_EMULATED, WINEPREFIX and the rest set. Where the build's
#       programs cannot run here, COMMAND runs with WHETSTONE_CTEST_ARGS="-L
#       static", the tests that need no run of them, and host_ready says why.
#   setup_host.sh --emulated TARGET -- COMMAND...
#       The extra EMULATED pass of i686 or win32, where 32-bit code runs
#       natively: the same, in a user namespace of its own (unshare --user
#       --mount, Linux 6.7 or later) whose own binfmt_misc sends every 32-bit
#       program to qemu-i386 without touching the machine's.
#       WHETSTONE_EMULATE_32BIT chooses it: auto or 1 (default) i686 and win32
#       (under QEMU 10, about 3 minutes for win32), i686 the i686 tests alone,
#       0 none.
#   setup_host.sh --check TARGET
#       Says how TARGET's programs run here, changing nothing: the CTest test
#       host_ready of each cross build. Exit 0 when they can run, 77 (skipped)
#       when they cannot, 1 then where every test is required.
#   setup_host.sh --summary
#       The results of the targets run since WHETSTONE_CROSS_SUMMARY was made
#       (make test-cross), and whether they all passed.
#
# The 32-bit programs (i686, and Wine's 32-bit half for win32) run natively
# where the kernel executes 32-bit x86 code. Where it does not, and no
# binfmt_misc entry for i386 programs exists, qemu-i386-static (package
# qemu-user-static) is registered for them, with the F flag, and the 32-bit
# tests run EMULATED. A machine that runs 32-bit code natively is left alone.
# Wine's 32-bit half needs QEMU 10 or another emulator that keeps mmap's
# MAP_FIXED_NOREPLACE (a probe checks); under QEMU 7.2 the win32 tests are NOT
# RUN, and say why.
#
# Under emulation the x87's sine and cosine are the emulator's, so N5 is
# checked to 10 decimal places only and the self-check may name test 5 alone
# (the tests read WHETSTONE_EMULATED=1); the system lines are the emulator's
# and only their format is checked. Everything else stays exact.
#
# Nothing is installed here. When a tool is missing the tests are not run and
# this says so plainly; that is a failure when WHETSTONE_REQUIRE_CROSS=1, the
# default when CI=true, since CI installs the tools.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ "${CI:-}" == true ]]; then
  required=${WHETSTONE_REQUIRE_CROSS:-1}
else
  required=${WHETSTONE_REQUIRE_CROSS:-0}
fi
# Set inside the user namespace of the extra emulated pass.
in_namespace=${WHETSTONE_EMULATION_NAMESPACE:-0}

say() { printf '%s\n' "== cross: $*"; }

# One line per target run, for --summary; the first line is the start time.
record() {  # result
  [[ -n "${WHETSTONE_CROSS_SUMMARY:-}" ]] && printf '%s %s\n' "$label" "$1" >>"$WHETSTONE_CROSS_SUMMARY"
  return 0
}

# The Wine prefix made beside the build (below): wait for it, then say
# whether it is ready. The Makefile's cross-test rule runs this before ctest.
if [[ "${1:-}" == --wait-for-prefix ]]; then
  status_file=${WHETSTONE_WINE_PREFIX_STATUS:-}
  [[ -n "$status_file" ]] || exit 0  # no prefix on the way: nothing to wait for
  for ((waited = 0; waited < 1800; ++waited)); do
    [[ -s "$status_file" ]] && break
    sleep 0.5
  done
  [[ -s "$status_file" ]] || { say "the Wine prefix was not ready after 15 min"; exit 1; }
  [[ $(cat "$status_file") == 0 ]] || { say "wineboot FAILED"; exit 1; }
  exit 0
fi

if [[ "${1:-}" == --summary ]]; then
  file=${WHETSTONE_CROSS_SUMMARY:?}
  start=$(head -1 "$file")
  took=$(($(date +%s) - start))
  say "the cross builds and their tests took $((took / 60)) min $((took % 60)) s"
  status=0
  for result in passed FAILED "NOT RUN"; do
    names=$(awk -v r="$result" 'NR > 1 && substr($0, index($0, " ") + 1) == r { printf "%s ", $1 }' "$file")
    [[ -n "$names" ]] && say "$result: ${names% }"
    [[ -n "$names" && $result == FAILED ]] && status=1
    if [[ -n "$names" && $result == "NOT RUN" && "$required" == 1 ]]; then
      say "every test is required here (CI=true or WHETSTONE_REQUIRE_CROSS=1): failing"
      status=1
    fi
  done
  rm -f "$file"
  exit $status
fi

mode=setup
case "${1:-}" in
--check) mode=check; shift ;;
--emulated) mode=emulated; shift ;;
esac
target=${1:-}
shift
[[ "${1:-}" == -- ]] && shift
case $target in
i686 | win32 | win64 | aarch64) ;;
*) echo "usage: setup_host.sh [--check | --emulated] i686|win32|win64|aarch64 [-- COMMAND...]" >&2; exit 2 ;;
esac
if [[ $mode != check ]] && (($# == 0)); then
  echo "setup_host.sh: no command to run" >&2
  exit 2
fi
# Every result of the emulated pass carries its mark.
label=$target
((in_namespace)) && label=$target-emulated

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

qemu_i386=$(command -v qemu-i386-static || echo /usr/bin/qemu-i386-static)
binfmt=/proc/sys/fs/binfmt_misc
# i386 ELF executables: the ELF header's class, data and version bytes, and
# machine 3 (EM_386), with the type (executable or shared object) masked.
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# Builds a small static 32-bit program, once, from the C++ source on standard
# input, as $scratch/<name>. Fails when it cannot be built.
build_i686_probe() {  # name
  [[ -x "$scratch/$1" ]] && return
  cat >"$scratch/$1.cpp"
  i686-linux-gnu-g++ -static -O1 "$scratch/$1.cpp" -o "$scratch/$1" 2>/dev/null
}

# A static 32-bit program that prints the processor's brand string, which
# under the emulator names QEMU. Fails when it cannot be built or run.
probe_32bit() {
  build_i686_probe probe <<'EOF' || return 1
#include <cpuid.h>
#include <cstdio>
#include <cstring>
int main()
{
    unsigned regs[12] = {};
    unsigned top = __get_cpuid_max(0x80000000, nullptr);
    for (unsigned k = 0; k < 3 && top >= 0x80000004; ++k)
        __cpuid(0x80000002 + k, regs[4 * k], regs[4 * k + 1], regs[4 * k + 2], regs[4 * k + 3]);
    char brand[49] = {};
    std::memcpy(brand, regs, 48);
    std::printf("%s\n", brand);
    return 0;
}
EOF
  "$scratch/probe" 2>/dev/null
}

# The emulator of the enabled binfmt_misc entry for i386 executables; fails
# when there is none.
i386_entry_interpreter() {
  [[ -e "$binfmt/status" ]] && [[ "$(cat "$binfmt/status")" == enabled ]] || return 1
  local entry
  for entry in "$binfmt"/*; do
    [[ "$(basename "$entry")" == status || "$(basename "$entry")" == register ]] && continue
    awk 'NR == 1 { enabled = $0 == "enabled" }
         $1 == "interpreter" { interpreter = $2 }
         $1 == "magic" { magic = $2 }
         END { if (!(enabled && substr(magic, 1, 10) == "7f454c4601" && substr(magic, 37, 4) == "0300")) exit 1
               print interpreter }' \
      "$entry" 2>/dev/null && return 0
  done
  return 1
}

has_i386_entry() { i386_entry_interpreter >/dev/null; }

# Whether an i386 emulator keeps mmap's MAP_FIXED_NOREPLACE: a request for a
# page that is already mapped must be refused, not placed elsewhere. Wine's
# 32-bit half reserves its address space that way; under an emulator that
# takes the flag as a hint (QEMU 7.2) it stops before any program starts,
# "failed to map the shared user data". Prints what went wrong. Without an
# emulator named, the probe runs as any 32-bit program does here.
emulator_keeps_fixed_noreplace() {  # [emulator]
  build_i686_probe noreplace <<'EOF' || { echo "the probe could not be built"; return 1; }
#include <sys/mman.h>
#include <cstdio>
int main()
{
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) { std::printf("no page could be mapped\n"); return 1; }
    void* again = mmap(page, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (again != MAP_FAILED) { std::printf("a mapped page asked for again came back at %p\n", again); return 1; }
    return 0;
}
EOF
  "$@" "$scratch/noreplace"
}

# Registers qemu-i386-static for i386 executables: binfmt_misc mounted where it
# is not, and the entry written with the F flag, so that the emulator is
# opened now and works inside any root or namespace.
register_i386_emulator() {
  [[ -x "$qemu_i386" ]] || { say "no $qemu_i386 (package qemu-user-static)"; return 1; }
  # A new user namespace mounts its own instance over the machine's.
  if [[ ! -e "$binfmt/register" ]] || ((in_namespace)); then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>"$scratch/mount.log" ||
      { say "cannot mount binfmt_misc: $(cat "$scratch/mount.log")"; return 1; }
  fi
  [[ "$(cat "$binfmt/status")" == enabled ]] || echo 1 >"$binfmt/status"
  if [[ -e "$binfmt/qemu-i386" ]]; then
    echo 1 >"$binfmt/qemu-i386"
  else
    printf '%s' ":qemu-i386:M::$i386_magic:$i386_mask:$qemu_i386:F" >"$binfmt/register" 2>"$scratch/register.log" ||
      { say "cannot register qemu-i386: $(cat "$scratch/register.log")"; return 1; }
  fi
  say "registered $qemu_i386 for i386 executables in binfmt_misc (flag F)"
}

# Makes 32-bit programs runnable where the kernel cannot run them: qemu-i386
# registered, in the namespace's own binfmt_misc inside the emulated pass.
prepare_32bit() {
  command -v i686-linux-gnu-g++ >/dev/null || return 0
  if ((in_namespace)); then
    register_i386_emulator >/dev/null
    return 0
  fi
  if probe_32bit >/dev/null; then
    refresh_i386_emulator
    return 0
  fi
  say "this machine's kernel cannot execute 32-bit x86 programs"
  has_i386_entry || register_i386_emulator
}

# The F flag opens the emulator once, at registration: after qemu-user-static
# is upgraded, our entry still runs the old one (QEMU 7.2 under QEMU 10's
# name). Registered again, it opens the emulator installed now.
refresh_i386_emulator() {
  [[ "$(i386_entry_interpreter)" == "$qemu_i386" && -e "$binfmt/qemu-i386" ]] || return 0
  emulator_keeps_fixed_noreplace >/dev/null && return 0
  emulator_keeps_fixed_noreplace "$qemu_i386" >/dev/null || return 0
  say "the binfmt_misc entry qemu-i386 holds an older $qemu_i386 than the one installed: registering it again"
  echo -1 >"$binfmt/qemu-i386" && register_i386_emulator
}

# How 32-bit programs run here: native, emulated, or none, with the reason in
# why_not; brand is the processor they see.
mode_32bit=none
why_not=""
brand=""
settle_32bit() {
  if ! command -v i686-linux-gnu-g++ >/dev/null; then
    why_not="no i686-linux-gnu-g++ to build the 32-bit probe (package g++-i686-linux-gnu)"
    return
  fi
  if ! brand=$(probe_32bit); then
    if has_i386_entry; then
      why_not="the kernel cannot execute 32-bit x86 programs and the binfmt_misc entry for them fails"
    else
      why_not="the kernel cannot execute 32-bit x86 programs and no emulator is registered for them"
    fi
    return
  fi
  # binfmt_misc comes before the kernel's own ELF loader: with an entry for
  # i386 programs, they run under its emulator even where the kernel could
  # run them. In a chroot binfmt_misc may not be mounted, so its entries are
  # out of sight while they still apply: mount it to look, and take QEMU's
  # own processor name as proof of emulation in any case.
  [[ -e "$binfmt/status" ]] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
  if has_i386_entry || [[ "$brand" == *"QEMU TCG"* ]]; then
    mode_32bit=emulated
  elif ((in_namespace)); then
    why_not="the emulator could not be registered in the namespace"
  else
    mode_32bit=native
  fi
  if ((in_namespace)) && [[ $mode_32bit == emulated && "$brand" != *QEMU* ]]; then
    mode_32bit=none
    why_not="the 32-bit probe did not run under the emulator (processor [$brand])"
  fi
}

wine_program() {
  if [[ $target == win64 ]]; then command -v wine64 || echo /usr/lib/wine/wine64; else echo wine; fi
}

# Whether the target's cross compiler is here; says which is missing.
compiler_missing=""
check_compiler() {
  local prefix
  case $target in
  i686) command -v i686-linux-gnu-g++ >/dev/null ||
          compiler_missing="no i686-linux-gnu-g++ (package g++-i686-linux-gnu)" ;;
  aarch64) command -v aarch64-linux-gnu-g++ >/dev/null ||
          compiler_missing="no cross compiler aarch64-linux-gnu-g++ (package g++-aarch64-linux-gnu)" ;;
  win32 | win64)
    prefix=i686-w64-mingw32
    [[ $target == win64 ]] && prefix=x86_64-w64-mingw32
    if ! command -v "$prefix-g++-posix" >/dev/null && ! command -v "$prefix-g++" >/dev/null ||
       ! command -v "$prefix-windres" >/dev/null; then
      compiler_missing="no MinGW-w64 cross compiler $prefix-g++"
    fi ;;
  esac
  [[ -z "$compiler_missing" ]]
}

# Whether the target's programs can run here: how in `how`, or why not in
# `why_not`.
how=""
settle() {
  case $target in
  i686 | win32)
    settle_32bit
    [[ $mode_32bit == none ]] && return 1
    if [[ $target == i686 ]]; then
      if [[ ! -e /lib/ld-linux.so.2 ]]; then
        why_not="no /lib/ld-linux.so.2, the system's i386 C library (package libc6:i386)"
        return 1
      fi
      how="natively, processor [$brand]"
    else
      local emulator problem
      if [[ $mode_32bit == emulated ]]; then
        emulator=$(i386_entry_interpreter) || emulator=$qemu_i386
        if ! problem=$(emulator_keeps_fixed_noreplace); then
          why_not="$("$emulator" --version 2>/dev/null | head -1) takes mmap's MAP_FIXED_NOREPLACE as a"
          why_not+=" hint ($problem), and Wine's 32-bit half cannot start under it; QEMU 10 can"
          why_not+=" (package qemu-user-static from bookworm-backports on Debian 12, which tools/setup.sh installs)"
          return 1
        fi
      fi
      how="under Wine's 32-bit half, natively, processor [$brand]"
    fi
    if [[ $mode_32bit == emulated ]]; then
      how="EMULATED (qemu-i386), processor [$brand]: N5 is checked to 10 decimal places only and the"
      how+=" self-check may name test 5 alone; the system lines are the emulator's, their format is checked"
      [[ $target == win32 ]] && how="under Wine, $how"
    fi
    ;;
  aarch64)
    if ! command -v qemu-aarch64-static >/dev/null; then
      why_not="qemu-aarch64-static is not installed (package qemu-user-static)"
      return 1
    fi
    how="under qemu-aarch64-static"
    ;;
  win64)
    how="under Wine's 64-bit half"
    ;;
  esac
  if [[ $target == win* ]]; then
    if ! command -v "$(wine_program)" >/dev/null || ! command -v wineboot >/dev/null; then
      why_not="$(wine_program) is not installed"
      return 1
    fi
  fi
}

if [[ $mode == check ]]; then
  if settle; then
    echo "$label programs run here $how"
    if [[ $how == *EMULATED* && "${WHETSTONE_EMULATED:-}" != 1 ]]; then
      echo "FAIL: the tests were not told (WHETSTONE_EMULATED=1); run them through tests/cross/setup_host.sh"
      exit 1
    fi
    exit 0
  fi
  echo "$label tests NOT RUN: $why_not"
  if [[ "$required" == 1 ]]; then
    echo "every test is required here (CI=true or WHETSTONE_REQUIRE_CROSS=1): failing"
    exit 1
  fi
  exit 77
fi

# Not run: said plainly, and a failure where every test is required.
not_run() {  # reason
  say "$label tests NOT RUN: $1"
  record "NOT RUN"
  [[ "$required" == 1 ]] && exit 1
  exit 0
}

if [[ $mode == emulated ]] && ((!in_namespace)); then
  choice=${WHETSTONE_EMULATE_32BIT:-auto}
  [[ $target == i686 || $target == win32 ]] || { echo "no emulated pass for $target" >&2; exit 2; }
  [[ $choice == 0 || ($choice == i686 && $target == win32) ]] && exit 0
  settle_32bit
  case $mode_32bit in
  emulated) say "no extra EMULATED pass of $target: 32-bit programs run emulated here already"; exit 0 ;;
  none) say "no extra EMULATED pass of $target: $why_not"; exit 0 ;;
  esac
  if ! command -v unshare >/dev/null || ! unshare --user --map-root-user --mount true 2>/dev/null; then
    label=$target-emulated
    not_run "no user namespaces here (unshare --user --mount)"
  fi
  say "EMULATED pass of $target: in a user namespace with its own binfmt_misc"
  rm -rf "$scratch"
  WHETSTONE_EMULATION_NAMESPACE=1 WHETSTONE_REQUIRE_CROSS=1 \
    exec unshare --user --map-root-user --mount "$0" --emulated "$target" -- "$@" </dev/null
fi

check_compiler || not_run "$compiler_missing"
[[ $target == i686 || $target == win32 ]] && prepare_32bit
if ! settle; then
  say "$label tests NOT RUN: $why_not; built and checked only"
  export WHETSTONE_CTEST_ARGS="-L static"
  "$@" </dev/null
  status=$?
  record "NOT RUN"
  ((status == 0)) || record FAILED
  exit $status
fi
say "$label tests $how"
[[ $how == *EMULATED* ]] && export WHETSTONE_EMULATED=1

wine_prefix=""
if [[ $target == win* ]]; then
  # A throwaway prefix; no display, no prompts, no downloads of Mono or Gecko.
  wine_prefix=$(mktemp -d /tmp/whetstone-wine.XXXXXX)
  export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=$target
  unset DISPLAY WAYLAND_DISPLAY
  say "preparing a $target Wine prefix, beside the build"
  # The prefix is made while the build compiles (about 20 s, longer under the
  # emulator); the tests wait for it (--wait-for-prefix), which says whether
  # wineboot failed.
  export WHETSTONE_WINE_PREFIX_STATUS=$wine_prefix.status
  (
    # Under the emulator Wine is slower (QEMU 10: the prefix in 20 s).
    timeout 900 "$(wine_program)" wineboot -i </dev/null >/dev/null 2>&1
    booted=$?
    if ((booted == 0)); then
      timeout 300 wineserver -w
      # One server for the whole run, which the tests, two at a time, share:
      # none of them starts a server while another's is shutting down ("wine
      # client error: recvmsg: Connection reset by peer"). The prefix's
      # services start now, beside it, so that none holds a test's output
      # open after the test. The exit trap stops them all.
      wineserver -p
      timeout 300 "$(wine_program)" cmd /c exit </dev/null >/dev/null 2>&1
    fi
    echo "$booted" >"$WHETSTONE_WINE_PREFIX_STATUS"
  ) </dev/null >/dev/null 2>&1 &
  trap 'wineserver -k >/dev/null 2>&1; timeout 60 wineserver -w >/dev/null 2>&1; wait; rm -rf "$wine_prefix" "$wine_prefix.status" "$scratch"' EXIT
fi

"$@" </dev/null
status=$?
if ((status == 0)); then record passed; else record FAILED; fi
exit $status
