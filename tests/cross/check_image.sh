#!/usr/bin/env bash
# What can be checked of a cross build's executable without running it; each
# check is a CTest test of its build (tests/cross/CMakeLists.txt).
# Usage: check_image.sh CHECK FILE [OBJDUMP [FORMAT | FILE2]]
#   windows_format         the file format objdump reads: FORMAT (pei-i386,
#                          pei-x86-64)
#   windows_imports        no DLL beyond the system's kernel32 and msvcrt; the
#                          real system functions called; GlobalMemoryStatusEx
#                          looked up at run time rather than imported, so that
#                          the program loads where the call is missing
#   windows_manifest       the manifest names the 5 Windows versions supported
#   i686_format            a 32-bit x86 Linux program
#   i686_imports           needs only the system's C library and its loader
#                          (thread-local data is reached through it; the C++
#                          runtime is linked in)
#   aarch64_format         a static AArch64 Linux program
#   no_sse                 no SSE, SSE2 or MMX instruction (the i686 baseline)
#   fma_only_double_double fused multiply-adds only in the double-double
#                          functions, which use them on purpose (FILE is the
#                          loops library, FILE2 the double-double one)
set -uo pipefail
check=$1
file=$2
objdump=${3:-objdump}

failed() { printf 'FAIL: %s\n' "$*"; exit 1; }

case $check in
windows_format)
  format=$4
  grep -q "file format $format" < <("$objdump" -p "$file" 2>&1) || failed "$file is not $format"
  echo "$format"
  ;;

windows_imports)
  headers=$("$objdump" -p "$file" 2>&1)
  problems=()
  dlls=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | sort | tr '\n' ' ')
  [[ "$dlls" == "KERNEL32.dll msvcrt.dll " ]] || problems+=("imports [$dlls]")
  for call in QueryPerformanceCounter QueryPerformanceFrequency GetVersionExA GlobalMemoryStatus \
              GetModuleHandleA GetProcAddress GetSystemInfo Sleep CreateFileA WriteFile; do
    grep -Eq "[[:space:]]$call\$" <<<"$headers" || problems+=("no import of $call")
  done
  grep -Eq "[[:space:]]GlobalMemoryStatusEx\$" <<<"$headers" && problems+=("imports GlobalMemoryStatusEx")
  grep -aq GlobalMemoryStatusEx "$file" || problems+=("does not name GlobalMemoryStatusEx")
  ((${#problems[@]})) && failed "${problems[*]}"
  echo "imports only KERNEL32.dll and msvcrt.dll, GlobalMemoryStatus imported and" \
       "GlobalMemoryStatusEx looked up at run time"
  ;;

windows_manifest)
  versions=$(strings "$file" | grep -o 'supportedOS Id="{[^}]*}"' | sort -u | wc -l)
  ((versions == 5)) || failed "the manifest names $versions Windows versions, not 5"
  echo "manifest with 5 versions"
  ;;

i686_format)
  readelf -h "$file" | grep -q 'Machine: *Intel 80386' || failed "not a 32-bit x86 program"
  echo "Intel 80386"
  ;;

i686_imports)
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  [[ "$needed" =~ ^(ld-linux\.so\.2 |libc\.so\.6 |libm\.so\.6 )+$ ]] || failed "needs [$needed]"
  echo "needs only [${needed% }]"
  ;;

aarch64_format)
  headers=$(readelf -hl "$file" 2>&1)
  grep -q 'Machine: *AArch64' <<<"$headers" || failed "not an AArch64 program"
  grep -q 'Requesting program interpreter' <<<"$headers" && failed "not statically linked"
  echo "static AArch64"
  ;;

no_sse)
  # The executable runs on every x86 processor since the Pentium Pro: it holds
  # no SSE, SSE2 or MMX instruction, which need an xmm or mm register or are
  # one of the few that name none. MinGW places the exception tables, which
  # are data, inside .text: they are not read as instructions. (The precision
  # control that the x87 double arithmetic needs is read by a unit test,
  # unit_driver.)
  listing=$("$objdump" -d --no-show-raw-insn "$file") || failed "$objdump cannot read $file"
  found=$(awk '/^[0-9a-f]+ <.*>:$/ { name = $2 }
               name ~ /^<\.gcc_except_table/ { next }
               /%[xy]?mm[0-9]|\t([lsm]fence|prefetch[a-z0-9]*|clflush|movnti|[ls]dmxcsr|emms|maskmovq)( |$)/ { count[name]++ }
               END { for (n in count) printf "%s %d\n", n, count[n] }' <<<"$listing")
  [[ -n "$found" ]] && failed "SSE/MMX instructions in ${found//$'\n'/, }"
  echo "no SSE, SSE2 or MMX instruction in its $(grep -c $'^ *[0-9a-f]*:\t' <<<"$listing")" \
       "instructions (i686 baseline)"
  ;;

fma_only_double_double)
  listing=$("$objdump" -d --no-show-raw-insn "$file" "$4") || failed "$objdump cannot read $file, $4"
  fused=$(awk '/file format/ { object = $1; sub(/:$/, "", object); next }
               /\tf(n?madd|n?msub|mla|mls)[ \t]/ { count[object]++ }
               END { for (o in count) printf "%s %d\n", o, count[o] }' <<<"$listing" | sort)
  if ! grep -q '^portable_extended\.cpp\.o ' <<<"$fused" ||
     grep -v '^portable_extended\.cpp\.o ' <<<"$fused" | grep -q .; then
    failed "fused multiply-adds where not expected: [${fused//$'\n'/, }]"
  fi
  echo "fused multiply-adds only in the double-double functions: ${fused//$'\n'/, }"
  ;;

*)
  echo "unknown check: $check" >&2
  exit 2
  ;;
esac
