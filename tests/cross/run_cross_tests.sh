#!/usr/bin/env bash
# The cross builds and their tests:
#   i686   build-i686/whetstone (g++-i686-linux-gnu): the unit tests and one
#          real run;
#   win32  build-win32/whetstone.exe (MinGW-w64 i686): the unit tests and one
#          real run under Wine's 32-bit half, in a throwaway Wine prefix;
#   win64  build-win64/whetstone.exe (MinGW-w64 x86-64): the same under Wine's
#          64-bit half.
#   aarch64 build-aarch64/whetstone (g++-aarch64-linux-gnu, static): the unit
#          tests and one real run under qemu-aarch64-static.
# Usage: run_cross_tests.sh [i686] [win32] [win64] [aarch64]   (all when none is named)
#
# The 32-bit programs (i686, and Wine's 32-bit half for win32) run natively
# where the kernel executes 32-bit x86 code. Where it does not, and no
# binfmt_misc entry for i386 programs exists, the script registers
# qemu-i386-static (package qemu-user-static) for them, with the F flag, and
# the 32-bit tests run EMULATED. A machine that runs 32-bit code natively is
# left alone. Wine's 32-bit half needs QEMU 10 or another emulator that keeps
# mmap's MAP_FIXED_NOREPLACE (a probe checks); under QEMU 7.2 the win32 tests
# are NOT RUN, and say why.
#
# Under emulation the x87's sine and cosine are the emulator's, so N5 is
# checked to 10 decimal places only and the self-check may name test 5 alone
# (the tests read WHETSTONE_EMULATED=1); the system lines are the emulator's
# and only their format is checked. Everything else stays exact.
#
# WHETSTONE_EMULATE_32BIT chooses the extra EMULATED pass on a machine that
# runs 32-bit code natively. The pass runs in a user namespace of its own
# (unshare --user --mount, Linux 6.7 or later), whose own binfmt_misc sends
# every 32-bit program to the emulator without touching the machine's:
#   auto or 1 (default)  the i686 and the win32 tests, once more, emulated
#                        (under QEMU 10, about 3 minutes for win32);
#   i686                 the i686 tests alone;
#   0                    none.
#
# Every build is always made. When a tool is missing the tests are not run and
# the script says so plainly; that is a failure when WHETSTONE_REQUIRE_CROSS=1,
# the default when CI=true, since CI installs the tools.
set -uo pipefail
cd "$(dirname "$0")/../.."
here=tests/cross

targets=("$@")
((${#targets[@]})) || targets=(i686 win32 win64 aarch64)

if [[ "${CI:-}" == true ]]; then
  required=${WHETSTONE_REQUIRE_CROSS:-1}
else
  required=${WHETSTONE_REQUIRE_CROSS:-0}
fi
# Set inside the user namespace of the extra emulated pass.
in_namespace=${WHETSTONE_EMULATION_NAMESPACE:-0}
emulate_extra=${WHETSTONE_EMULATE_32BIT:-auto}

missing_tools=()
failed=()
passed=()

say() { printf '%s\n' "== cross: $*"; }
# Every result of the emulated pass carries its mark.
mark=""
((in_namespace)) && mark="-emulated"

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
# "failed to map the shared user data". Prints what went wrong.
emulator_keeps_fixed_noreplace() {  # emulator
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
  "$1" "$scratch/noreplace"
}

# Whether Wine's 32-bit half can start under the emulator in use; says why not.
wine_can_start_emulated() {  # target
  local emulator problem
  emulator=$(i386_entry_interpreter) || emulator=$qemu_i386
  if ! problem=$(emulator_keeps_fixed_noreplace "$emulator"); then
    missing_tools+=("$1$mark")
    say "$1 tests NOT RUN: $("$emulator" --version 2>/dev/null | head -1) takes mmap's MAP_FIXED_NOREPLACE as a" \
        "hint ($problem), and Wine's 32-bit half cannot start under it; QEMU 10 can" \
        "(package qemu-user-static from bookworm-backports on Debian 12, which .ci/run installs)"
    return 1
  fi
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

# How 32-bit programs run here: native, emulated, or none (with the reason).
mode_32bit=none
why_not_32bit=""
settle_32bit() {
  if ! command -v i686-linux-gnu-g++ >/dev/null; then
    why_not_32bit="no i686-linux-gnu-g++ to build the 32-bit probe (package g++-i686-linux-gnu)"
    return
  fi
  local brand
  if ((in_namespace)); then
    # A binfmt_misc of the namespace's own, where i386 goes to the emulator.
    register_i386_emulator >/dev/null && has_i386_entry ||
      { why_not_32bit="the emulator could not be registered"; return; }
    brand=$(probe_32bit)
    if [[ "$brand" == *QEMU* ]]; then
      mode_32bit=emulated
    else
      why_not_32bit="the 32-bit probe did not run under the emulator (processor [$brand])"
    fi
    return
  fi
  if brand=$(probe_32bit); then
    # binfmt_misc comes before the kernel's own ELF loader: with an entry
    # for i386 programs, they run under its emulator even where the kernel
    # could run them.
    has_i386_entry && mode_32bit=emulated || mode_32bit=native
    return
  fi
  say "this machine's kernel cannot execute 32-bit x86 programs"
  if has_i386_entry; then
    why_not_32bit="the kernel cannot execute 32-bit x86 programs and the binfmt_misc entry for them fails"
    return
  fi
  if register_i386_emulator && brand=$(probe_32bit); then
    mode_32bit=emulated
  else
    why_not_32bit="the kernel cannot execute 32-bit x86 programs and qemu-i386 could not be set up"
  fi
}

build() {  # target, make target
  say "building $1"
  if ! make --no-print-directory "$2" >"$scratch/build-$1.log" 2>&1; then
    cat "$scratch/build-$1.log"
    say "$1 build FAILED"
    failed+=("$1$mark")
    return 1
  fi
}

# The executable runs on every x86 processor since the Pentium Pro: it holds
# no SSE, SSE2 or MMX instruction, which need an xmm or mm register or are
# one of the few that name none. MinGW places the exception tables, which
# are data, inside .text: they are not read as instructions. (The precision
# control that the x87 double arithmetic needs is read by a unit test,
# unit_driver.)
check_no_sse() {  # target, objdump program, executable
  local target=$1 objdump=$2 exe=$3 found
  found=$("$objdump" -d --no-show-raw-insn "$exe" |
          awk '/^[0-9a-f]+ <.*>:$/ { name = $2 }
               name ~ /^<\.gcc_except_table/ { next }
               /%[xy]?mm[0-9]|\t([lsm]fence|prefetch[a-z0-9]*|clflush|movnti|[ls]dmxcsr|emms|maskmovq)( |$)/ { count[name]++ }
               END { for (n in count) printf "%s %d\n", n, count[n] }')
  if [[ -n "$found" ]]; then
    say "$target: SSE/MMX instructions in ${found//$'\n'/, }"
    return 1
  fi
  local instructions
  instructions=$("$objdump" -d --no-show-raw-insn "$exe" | grep -c $'^ *[0-9a-f]*:\t')
  say "$target executable: no SSE, SSE2 or MMX instruction in its $instructions instructions (i686 baseline)"
}

# What can be checked of a Windows executable without running it: its format,
# that it needs no DLL beyond the system's kernel32 and msvcrt, that it calls
# the real system functions, that it finds GlobalMemoryStatusEx at run time
# rather than importing it (so that it loads where the call is missing), and
# that it carries the manifest that names the Windows versions it supports.
check_windows_image() {  # target, executable, objdump program, expected format
  local target=$1 exe=$2 objdump=$3 format=$4 problems=()
  local headers
  headers=$("$objdump" -p "$exe" 2>&1)
  grep -q "file format $format" <<<"$headers" || problems+=("not $format")
  local dlls
  dlls=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | sort | tr '\n' ' ')
  [[ "$dlls" == "KERNEL32.dll msvcrt.dll " ]] || problems+=("imports [$dlls]")
  local call
  for call in QueryPerformanceCounter QueryPerformanceFrequency GetVersionExA GlobalMemoryStatus \
              GetModuleHandleA GetProcAddress GetSystemInfo Sleep CreateFileA WriteFile; do
    grep -Eq "[[:space:]]$call\$" <<<"$headers" || problems+=("no import of $call")
  done
  grep -Eq "[[:space:]]GlobalMemoryStatusEx\$" <<<"$headers" && problems+=("imports GlobalMemoryStatusEx")
  grep -aq GlobalMemoryStatusEx "$exe" || problems+=("does not name GlobalMemoryStatusEx")
  local versions
  versions=$(strings "$exe" | grep -o 'supportedOS Id="{[^}]*}"' | sort -u | wc -l)
  ((versions == 5)) || problems+=("manifest names $versions Windows versions, not 5")
  if ((${#problems[@]})); then
    say "$target executable: ${problems[*]}"
    return 1
  fi
  say "$target executable: $format, imports only KERNEL32.dll and msvcrt.dll, GlobalMemoryStatus" \
      "imported and GlobalMemoryStatusEx looked up at run time, manifest with 5 versions"
}

# The Linux i686 program: a 32-bit x86 executable that needs only the
# system's C library and its loader (thread-local data is reached through
# it; the C++ runtime is linked in).
check_i686_image() {
  local exe=build-i686/whetstone problems=()
  readelf -h "$exe" | grep -q 'Machine: *Intel 80386' || problems+=("not a 32-bit x86 program")
  local needed
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  [[ "$needed" =~ ^(ld-linux\.so\.2 |libc\.so\.6 |libm\.so\.6 )+$ ]] || problems+=("needs [$needed]")
  if ((${#problems[@]})); then
    say "i686 executable: ${problems[*]}"
    return 1
  fi
  say "i686 executable: Intel 80386, needs only [${needed% }]"
}

# The note every emulated run starts with.
say_emulated() {  # target
  say "$1 tests EMULATED (qemu-i386): N5 is checked to 10 decimal places only and the self-check" \
      "may name test 5 alone; the system lines are the emulator's, their format is checked"
}

not_run_32bit() {  # target
  missing_tools+=("$1$mark")
  say "$1 tests NOT RUN: $why_not_32bit; built and checked only"
}

run_i686() {
  if ! command -v i686-linux-gnu-g++ >/dev/null; then
    missing_tools+=("i686$mark")
    say "i686 tests NOT RUN: no i686-linux-gnu-g++ (package g++-i686-linux-gnu)"
    return
  fi
  build i686 i686 || return
  if ! check_i686_image || ! check_no_sse i686 objdump build-i686/whetstone; then
    failed+=("i686$mark")
    return
  fi
  [[ $mode_32bit == none ]] && { not_run_32bit i686; return; }
  if [[ ! -e /lib/ld-linux.so.2 ]]; then
    missing_tools+=("i686$mark")
    say "i686 tests NOT RUN: no /lib/ld-linux.so.2, the system's i386 C library (package libc6:i386)"
    return
  fi
  if [[ $mode_32bit == emulated ]]; then
    say_emulated i686
    export WHETSTONE_EMULATED=1
  else
    say "i686 tests, natively"
  fi
  if (cd build-i686 && ctest --output-on-failure </dev/null); then
    passed+=("i686$mark")
  else
    failed+=("i686$mark")
  fi
  unset WHETSTONE_EMULATED
}

run_windows() {  # target, make target, build folder, compiler prefix, wine program, wine arch
  local target=$1 make_target=$2 folder=$3 prefix=$4 wine_program=$5 arch=$6
  if ! command -v "$prefix-g++-posix" >/dev/null && ! command -v "$prefix-g++" >/dev/null ||
     ! command -v "$prefix-windres" >/dev/null; then
    missing_tools+=("$target$mark")
    say "$target tests NOT RUN: no MinGW-w64 cross compiler $prefix-g++"
    return
  fi
  build "$target" "$make_target" || return
  local format=pei-i386
  [[ "$target" == win64 ]] && format=pei-x86-64
  if ! check_windows_image "$target" "$folder/whetstone.exe" "$prefix-objdump" "$format" ||
     { [[ "$target" == win32 ]] && ! check_no_sse win32 "$prefix-objdump" "$folder/whetstone.exe"; }; then
    failed+=("$target$mark")
    return
  fi
  if [[ "$target" == win32 && $mode_32bit == none ]]; then
    not_run_32bit win32
    return
  fi
  [[ "$target" == win32 && $mode_32bit == emulated ]] && ! wine_can_start_emulated win32 && return
  if ! command -v "$wine_program" >/dev/null || ! command -v wineboot >/dev/null; then
    missing_tools+=("$target$mark")
    say "$target tests NOT RUN: $wine_program is not installed"
    return
  fi

  # A throwaway prefix; no display, no prompts, no downloads of Mono or Gecko.
  # Under the emulator Wine is slower (QEMU 10 here: the prefix in 20 s, all
  # the win32 tests in under 4 minutes), so there the whole has 45 minutes.
  local wine_prefix ok=1 budget=1800
  if [[ "$target" == win32 && $mode_32bit == emulated ]]; then
    say_emulated win32
    export WHETSTONE_EMULATED=1
    budget=2700
  fi
  local deadline=$((SECONDS + budget))
  left() { local n=$((deadline - SECONDS)); ((n > 1)) && echo $n || echo 1; }
  wine_prefix=$(mktemp -d /tmp/whetstone-wine.XXXXXX)
  export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=$arch
  export WHETSTONE_WINE=$wine_program
  unset DISPLAY WAYLAND_DISPLAY
  say "preparing a $arch Wine prefix"
  if ! timeout "$(left)" "$wine_program" wineboot -i </dev/null >/dev/null 2>&1; then
    say "$target: wineboot FAILED"
    ok=0
  else
    timeout "$(left)" wineserver -w
    say "$target unit tests under Wine"
    (cd "$folder" && timeout "$(left)" ctest --output-on-failure </dev/null) || ok=0
    say "$target end-to-end run under Wine"
    WHETSTONE_WINE_TIMEOUT=$(left) "$here/windows_end_to_end.sh" "$folder/whetstone.exe" || ok=0
    say "$target on a disk that fills part way, under Wine"
    timeout "$(left)" tests/hostile/windows_disk_full.sh "$folder/whetstone.exe" || ok=0
    ((SECONDS < deadline)) || say "$target: the tests did not finish within $((budget / 60)) minutes"
  fi
  wineserver -k >/dev/null 2>&1
  timeout 60 wineserver -w >/dev/null 2>&1
  rm -rf "$wine_prefix"
  unset WHETSTONE_EMULATED
  if ((ok)); then passed+=("$target$mark"); else failed+=("$target$mark"); fi
}

# The 64-bit ARM program: static, for AArch64, its plain loops free of fused
# multiply-adds (only the double-double functions use them, on purpose), then
# its tests under the emulator, the end-to-end run among them.
run_aarch64() {
  if ! command -v aarch64-linux-gnu-g++ >/dev/null; then
    missing_tools+=(aarch64)
    say "aarch64 tests NOT RUN: no cross compiler aarch64-linux-gnu-g++ (package g++-aarch64-linux-gnu)"
    return
  fi
  build aarch64 aarch64 || return
  local headers problems=()
  headers=$(readelf -hl build-aarch64/whetstone 2>&1)
  grep -q 'Machine: *AArch64' <<<"$headers" || problems+=("not an AArch64 program")
  grep -q 'Requesting program interpreter' <<<"$headers" && problems+=("not statically linked")
  local fused
  fused=$(aarch64-linux-gnu-objdump -d --no-show-raw-insn build-aarch64/libwhet_loops.a |
          awk '/file format/ { object = $1; sub(/:$/, "", object); next }
               /\tf(n?madd|n?msub|mla|mls)[ \t]/ { count[object]++ }
               END { for (o in count) printf "%s %d\n", o, count[o] }' | sort)
  if ! grep -q '^portable_extended\.cpp\.o ' <<<"$fused" ||
     grep -v '^portable_extended\.cpp\.o ' <<<"$fused" | grep -q .; then
    problems+=("fused multiply-adds where not expected: [${fused//$'\n'/, }]")
  fi
  if ((${#problems[@]})); then
    say "aarch64 executable: ${problems[*]}"
    failed+=(aarch64)
    return
  fi
  say "aarch64 executable: static AArch64; fused multiply-adds only in the double-double functions"
  if ! command -v qemu-aarch64-static >/dev/null; then
    missing_tools+=(aarch64)
    say "aarch64 tests NOT RUN: qemu-aarch64-static is not installed (package qemu-user-static)"
    return
  fi
  say "aarch64 tests under qemu-aarch64-static"
  if (cd build-aarch64 && ctest --output-on-failure); then passed+=(aarch64); else failed+=(aarch64); fi
}

# The extra pass, in a user namespace where every 32-bit program is emulated.
run_emulated_pass() {  # targets...
  say "EMULATED pass of ${*}: in a user namespace with its own binfmt_misc"
  local status
  WHETSTONE_EMULATION_NAMESPACE=1 WHETSTONE_REQUIRE_CROSS=1 \
    unshare --user --map-root-user --mount "$here/run_cross_tests.sh" "$@" </dev/null
  status=$?
  local target
  for target in "$@"; do
    if ((status == 0)); then passed+=("$target-emulated"); else failed+=("$target-emulated"); fi
  done
}

for target in "${targets[@]}"; do
  if [[ "$target" == i686 || "$target" == win32 ]]; then
    settle_32bit
    case $mode_32bit in
    native) say "32-bit x86 programs run natively here" ;;
    emulated) say "32-bit x86 programs run under an emulator here (binfmt_misc), processor [$(probe_32bit)]" ;;
    esac
    break
  fi
done

wine64_program=$(command -v wine64 || echo /usr/lib/wine/wine64)
for target in "${targets[@]}"; do
  case "$target" in
  i686) run_i686 ;;
  win32) run_windows win32 windows build-win32 i686-w64-mingw32 wine win32 ;;
  win64) run_windows win64 windows64 build-win64 x86_64-w64-mingw32 "$wine64_program" win64 ;;
  aarch64) run_aarch64 ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
done

# Where 32-bit code runs natively, the emulated path is run too, so that it
# is known to work on the machines that need it.
if ((!in_namespace)) && [[ $mode_32bit == native && "$emulate_extra" != 0 ]]; then
  emulated_targets=()
  for target in "${targets[@]}"; do
    [[ "$target" == i686 ]] && emulated_targets+=(i686)
    [[ "$target" == win32 && "$emulate_extra" != i686 ]] && emulated_targets+=(win32)
  done
  if ((${#emulated_targets[@]})); then
    if ! command -v unshare >/dev/null || ! unshare --user --map-root-user --mount true 2>/dev/null; then
      missing_tools+=("${emulated_targets[@]/%/-emulated}")
      say "EMULATED pass NOT RUN: no user namespaces here (unshare --user --mount)"
    else
      run_emulated_pass "${emulated_targets[@]}"
    fi
  fi
fi

status=0
((in_namespace)) || say "the cross builds and their tests took $((SECONDS / 60)) min $((SECONDS % 60)) s"
((${#passed[@]})) && say "passed: ${passed[*]}"
if ((${#failed[@]})); then
  say "FAILED: ${failed[*]}"
  status=1
fi
if ((${#missing_tools[@]})); then
  say "NOT RUN: ${missing_tools[*]}"
  if [[ "$required" == 1 ]]; then
    say "every test is required here (CI=true or WHETSTONE_REQUIRE_CROSS=1): failing"
    status=1
  fi
fi
exit $status
