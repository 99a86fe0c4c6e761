#!/usr/bin/env bash
# One real run of the Windows executable under Wine, in a scratch directory:
# the console it prints and the report it appends to Whets.txt, line for line.
# Usage: windows_end_to_end.sh path/to/whetstone.exe   (with WINEPREFIX set up)
#
# With WHETSTONE_EMULATED=1 the 32-bit program runs under qemu-i386, whose x87
# sine and cosine are not the hardware's: N5 is checked there to 10 decimal
# places only, and the self-check may name test 5 alone. The system lines are
# checked for their format only, on any machine.
set -uo pipefail
exe=$(realpath "$1")
# Wine, through the script that starts again a program Wine never started;
# its notes of that are shown at the end, apart from the program's own
# standard error.
wine=("$(cd "$(dirname "$0")" && pwd)/wine_run.sh" "${WHETSTONE_WINE:-wine}")
scratch=$(mktemp -d)
export WINE_RUN_NOTES=$(mktemp)
trap 'cat "$WINE_RUN_NOTES"; rm -rf "$scratch" "$WINE_RUN_NOTES"' EXIT
cd "$scratch" || exit 1

failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}
expect_eq() {  # actual expected what
  [[ "$1" == "$2" ]] || fail "$3: got [$1], expected [$2]"
}
expect_match() {  # actual regex what
  [[ "$1" =~ $2 ]] || fail "$3: [$1] does not match /$2/"
}

emulated=0
[[ "${WHETSTONE_EMULATED:-}" == 1 ]] && emulated=1
n5_expected=0.49902937281515140
# Under emulation: N5 within half a unit of its 10th decimal place.
n5_close_enough() {  # value
  awk -v v="$1" -v e="$n5_expected" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d < 0.5e-10) }'
}
((emulated)) && echo "EMULATED (qemu-i386): N5 is checked to 10 decimal places only, every other result exactly"

# Every line break is CR LF: as many CRs as LFs as lines ending in CR, so no
# bare LF, no stray CR and no CR CR LF; and the text ends with a line break.
expect_crlf_only() {  # file what
  local cr lf crlf
  cr=$(tr -cd '\r' <"$1" | wc -c)
  lf=$(tr -cd '\n' <"$1" | wc -c)
  crlf=$(grep -c $'\r$' "$1")
  if ((lf == 0 || cr != lf || crlf != lf)); then
    fail "$2: line breaks are not all CR LF ($cr CR, $lf LF, $crlf CR LF)"
  fi
  [[ $(tail -c 2 "$1" | od -An -c | tr -d ' ') == '\r\n' ]] || fail "$2: does not end with CR LF"
}

printf 'earlier report\r\n' >Whets.txt
timeout "${WHETSTONE_WINE_TIMEOUT:-600}" "${wine[@]}" "$exe" </dev/null >console.txt 2>errors.txt
status=$?
expect_eq "$status" 0 "exit status"
expect_eq "$(cat errors.txt)" "" "standard error"

# The console: the C runtime's text mode writes CR LF for every line break.
expect_crlf_only console.txt "console"
mapfile -t console < <(tr -d '\r' <console.txt)
i=0
next() { line=${console[i]-<missing>}; i=$((i + 1)); }
next; expect_eq "$line" "" "console line $i"
next; expect_eq "$line" " Double Precision C/C++ Whetstone Benchmark Optimised " "banner"
next; expect_eq "$line" "" "console line $i"
next; expect_eq "$line" "Calibrate" "console line $i"
attempts=0
while [[ ${console[i]-} =~ ^\ {6,}[0-9]+\.[0-9]{2}\ Seconds\ +[0-9]+\ {3}Passes\ \(x\ 100\)$ ]]; do
  i=$((i + 1))
  attempts=$((attempts + 1))
done
((attempts >= 1 && attempts <= 10)) || fail "$attempts calibration lines"
next; expect_eq "$line" "" "console line $i"
next; expect_match "$line" '^Use [0-9]+  passes \(x 100\)$' "pass count"
next; expect_eq "$line" "" "console line $i"
next; expect_eq "$line" " Double Precision C/C++ Whetstone Benchmark Optimised" "second banner"
next; expect_eq "$line" "" "console line $i"
next; expect_eq "$line" "" "console line $i"
next; expect_eq "$line" "Loop content                  Result              MFLOPS      MOPS   Seconds" "heading"
next; expect_eq "$line" "" "console line $i"
loops=(
  "N1 floating point     -1.12398255667391900     "
  "N2 floating point     -1.12187079889284400     "
  "N3 if then else        1.00000000000000000     "
  "N4 fixed point        12.00000000000000000     "
  "N5 sin,cos etc.        0.49902937281515140     "
  "N6 floating point      0.99999987890802820     "
  "N7 assignments         3.00000000000000000     "
  "N8 exp,sqrt etc.       0.75100163018457870     "
)
for start in "${loops[@]}"; do
  next
  if ((emulated)) && [[ "$start" == N5* ]]; then
    expect_eq "${line:0:23}" "${start:0:23}" "loop line"
    n5_close_enough "${line:23:19}" || fail "EMULATED N5 [${line:23:19}] is not $n5_expected to 10 decimal places"
  else
    expect_eq "${line:0:47}" "$start" "loop line"
  fi
  expect_eq "${#line}" 75 "length of [$line]"
done
next; expect_eq "$line" "" "console line $i"
next; expect_match "$line" '^MWIPS {32,}[0-9]+\.[0-9]{3} +[0-9]+\.[0-9]{3}$' "MWIPS line"
next; expect_eq "$line" "" "console line $i"
expect_eq "${#console[@]}" "$i" "console line count"

# The report, appended after what the file held.
expect_eq "$(head -c 16 Whets.txt)" $'earlier report\r' "earlier content (first line)"
expect_crlf_only Whets.txt "Whets.txt"
mapfile -t lines < <(tail -c +17 Whets.txt | tr -d '\r')
expect_eq "${#lines[@]}" 14 "report line count"
expect_eq "${lines[0]-}" " ********************************************************" "asterisk line"
expect_eq "${lines[1]-}" "" "report line 2"
expect_match "${lines[2]-}" '^ Whetstone Double Precision Benchmark Optimised via C/C\+\+ (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}$' "header"
expect_eq "${lines[3]-}" "" "report line 4"
expect_eq "${lines[4]-}" " MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal" "summary heading 1"
expect_eq "${lines[5]-}" "  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS" "summary heading 2"
expect_match "${lines[6]-}" '^( {0,6}[0-9]+(\.[0-9]+)?){11}$' "summary figures"
expect_eq "${#lines[6]}" 77 "summary figures length"
expect_eq "${lines[7]-}" "" "report line 8"
if ((emulated)) && [[ "${lines[8]-}" =~ ^\ Test\ 5\ Non-standard\ result\ was\ +([0-9]\.[0-9]{17})\ instead\ of\ +${n5_expected//./\\.}$ ]]; then
  n5_close_enough "${BASH_REMATCH[1]}" || fail "EMULATED self-check: N5 ${BASH_REMATCH[1]} is not $n5_expected to 10 decimal places"
  echo "EMULATED self-check:${lines[8]}"
else
  expect_eq "${lines[8]-}" " Numeric results were as expected" "self-check"
fi
expect_eq "${lines[9]-}" "" "report line 10"
expect_match "${lines[10]-}" '^ Windows NT Version [0-9]+\.[0-9]+, build [0-9]+, ' "OS line"
expect_match "${lines[11]-}" '^ CPU .{12}, Features Code [0-9A-F]{8}, Model Code [0-9A-F]{8}, [1-9][0-9]* MHz$' "CPU line"
expect_match "${lines[12]-}" '^ Memory [1-9][0-9]* KB, Free [0-9]+ KB$' "memory line"
expect_eq "${lines[13]-}" "" "report line 14"

# A short threaded run: every usable CPU gets a pinned thread, each thread's
# results pass the self-check, and the report carries the Threads line.
timeout 300 "${wine[@]}" "$exe" --threads all --seconds 0.5 --results threads.txt \
  </dev/null >threads-console.txt 2>threads-errors.txt
threads_status=$?
expect_eq "$(cat threads-errors.txt)" "" "standard error of --threads all"
threads_console=$(tr -d '\r' <threads-console.txt)
expect_match "$threads_console" $'\nThreads: [1-9][0-9]* on CPUs [0-9,-]+, [0-9]+ passes \\(x 100\\) each, started together\n' "threads console"
expect_match "$threads_console" $'\nThread 1, CPU [0-9]+ +[0-9]+\\.[0-9]{3} +[0-9]+\\.[0-9]{3}( +results differed)?\n' "first thread's line"
threads_report=$(tr -d '\r' <threads.txt)
expect_match "$threads_report" $'\n Non-standard target time: 0.5 seconds per run, not 10\n Threads: [1-9][0-9]* on CPUs [0-9,-]+; total [0-9]+\\.[0-9] MWIPS, single-thread [0-9]+\\.[0-9] MWIPS, scaling [0-9]\\.[0-9]{3}\n Verdict: estimate: target time 0\\.5 s, under 10 s[^\n]*\n\n' "threads report note"
# Under emulation N5 may differ in its last digits, in every thread alike:
# then test 5 alone may be named, each time within the stated digits.
differing=0
while IFS= read -r line; do
  differing=$((differing + 1))
  if [[ "$line" =~ ^\ +Test\ 5\ Non-standard\ result\ was\ +([0-9]\.[0-9]{17})\ instead\ of\ +${n5_expected//./\\.}$ ]] &&
     n5_close_enough "${BASH_REMATCH[1]}"; then
    :
  else
    fail "threads' self-check names [$line]"
  fi
done < <(grep -h 'Non-standard result was' <(printf '%s\n' "$threads_console") <(printf '%s\n' "$threads_report"))
if ((differing == 0 || !emulated)); then
  expect_eq "$threads_status" 0 "exit status of --threads all"
  expect_match "$threads_console" $'\nEvery thread\'s numeric results were as expected\n' "threads' self-check"
  expect_match "$threads_report" $'\n\n Numeric results were as expected\n\n' "threads report self-check"
  [[ "$threads_report" == *"results differed"* ]] && fail "a thread's results differed under Wine"
else
  # A self-check that names a test ends a run with options with status 3.
  expect_eq "$threads_status" 3 "exit status of --threads all with a differing N5"
  echo "EMULATED: $differing self-check lines of the threaded run name test 5 within 10 decimals"
fi

# A results file that cannot be opened: the failure texts, status 1, and no
# wait for a key when standard input is not a console.
mkdir blocked && mkdir blocked/Whets.txt
(cd blocked && timeout "${WHETSTONE_WINE_TIMEOUT:-600}" "${wine[@]}" "$exe" </dev/null >console.txt 2>/dev/null)
status=$?
expect_eq "$status" 1 "exit status with Whets.txt a directory"
expect_eq "$(tr -d '\r' <blocked/console.txt)" $'\n Double Precision C/C++ Whetstone Benchmark Optimised \n\nCannot open results file \n\nPress any key' \
  "console with Whets.txt a directory"

# Options: bad input is refused with status 2, one line and nothing written;
# a short run of two reports writes its JSON document whole.
mkdir options
cd options || exit 1
timeout 120 "${wine[@]}" "$exe" --repeat 0 </dev/null >console.txt 2>errors.txt
status=$?
expect_eq "$status" 2 "exit status of --repeat 0"
expect_eq "$(tr -d '\r' <errors.txt)" \
  "whetstone: --repeat: 0 is not a whole number of runs from 1 to 1000, or auto (see whetstone --help)" "--repeat 0"
expect_eq "$(cat console.txt)" "" "console of --repeat 0"
timeout 300 "${wine[@]}" "$exe" --repeat 2 --seconds 0.5 --json run.json --results r.txt \
  </dev/null >console.txt 2>errors.txt
status=$?
if ((emulated)) && [[ "$status" == 3 ]]; then
  # Status 3 only for a self-check that names test 5 alone, within its digits.
  [[ "$(grep -c '"pass": false' run.json)" -ge 1 ]] || fail "status 3 without a failed self-check"
  grep -h 'Non-standard result was' r.txt | grep -qv '^ Test 5 ' && fail "a test other than 5 named"
  echo "EMULATED: --repeat 2 ended with status 3, its self-check naming test 5"
else
  expect_eq "$status" 0 "exit status of --repeat 2 --seconds 0.5 --json"
fi
expect_eq "$(cat errors.txt)" "" "standard error of --repeat 2"
expect_eq "$(grep -c '"index"' run.json)" 2 "runs in run.json"
expect_eq "$(tail -c 2 run.json)" "}" "end of run.json"
expect_eq "$(grep -c '^ Non-standard target time: 0.5 seconds per run, not 10'$'\r''$' r.txt)" 2 "notes in r.txt"
expect_eq "$(grep -c 'Statistics of 2 runs' console.txt)" 1 "statistics table"
expect_eq "$(ls | tr '\n' ' ')" "console.txt errors.txt r.txt run.json " "files of the options run"
cd .. || exit 1

if ((failures)); then
  echo "--- console.txt"; cat -A console.txt
  echo "--- Whets.txt"; cat -A Whets.txt
  echo "windows end-to-end: $failures check(s) failed"
  exit 1
fi
printf '%s\n' "${lines[10]}" "${lines[11]}" "${lines[12]}"
echo "windows end-to-end: passed"
