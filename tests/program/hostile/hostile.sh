#!/usr/bin/env bash
# Nothing is lost, nothing is garbled, nothing hangs: the real program, run in
# scratch directories under hostile conditions. PROGRAM is the shipped program
# linked with a clock that runs fifteen times fast, so one run takes about a
# second (a tenth of a second of loops per real second; the one-second pause
# at the end lasts a fifteenth of a second too). Every wait is bounded.
# A case that cannot run here (for want of root or of a mount) says NOT RUN;
# when no requested case ran at all the script exits 77, which CTest reports
# as skipped.
# Usage: hostile.sh PROGRAM WORK_DIR [CASE...]
set -uo pipefail

program=$(realpath "$1")
work_dir=$2
shift 2
cases=("$@")
((${#cases[@]})) || cases=(concurrent_runs killed_run odd_existing_file results_file_is_directory
                           results_file_full results_file_fifo results_file_read_only
                           stdout_closed_early stdout_full stdout_closed)
run_limit=30   # seconds; a normal run here takes about two

mkdir -p "$work_dir"
failures=0
not_run=0
fail() { echo "FAIL [$case] $*"; failures=$((failures + 1)); }
skip() { echo "NOT RUN [$case] $*"; not_run=$((not_run + 1)); }

scratch() {
  local dir="$work_dir/$case"
  rm -rf "$dir" && mkdir -p "$dir" && echo "$dir"
}

# The report's layout texts, as the program writes them: read from the one
# header that holds them (the driver's writers and compare's reader use it too).
layout_header=$(dirname "$(realpath "$0")")/../../../src/driver/report_layout.h
layout_text() {  # NAME: the text of `const char NAME[] = "...";`
  local text
  text=$(sed -n "s/^const char $1\[\] = \"\(.*\)\";\$/\1/p" "$layout_header")
  [[ -n $text ]] || { echo "no $1 in $layout_header" >&2; exit 1; }
  printf '%s' "$text"
}
asterisk_line=$(layout_text report_asterisk_line)
results_as_expected=$(layout_text results_as_expected)

# Checks that FILE holds whole, well formed reports and nothing else, each line
# ending in CR LF; prints their number. The other texts the awk matches are
# those of src/driver/report_layout.h and, for the system lines, of src/sysinfo.
count_reports() {
  LC_ALL=C awk -v asterisk_line="$asterisk_line" -v results_as_expected="$results_as_expected" '
    function bad(why) { printf "line %d: %s: [%s]\n", NR, why, $0 > "/dev/stderr"; broken = 1; exit 1 }
    {
      if (substr($0, length($0)) != "\r") bad("no CR LF")
      line = substr($0, 1, length($0) - 1)
      if (index(line, "\r")) bad("stray CR")
      ++at
      if (line == asterisk_line) {
        if (at != 1 && !(state == "end")) bad("report starts inside another")
        ++reports; at = 1; state = "head"; next
      }
      if (reports == 0) bad("text before the first report")
      if (state == "end") bad("text after the end of a report")
      if (at == 2 || at == 4) { if (line != "") bad("empty line expected"); next }
      if (at == 3) {
        if (line !~ /^ Whetstone Double Precision Benchmark Optimised via C\/C\+\+ (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z][a-z] [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9][0-9][0-9][0-9]$/)
          bad("header expected")
        next
      }
      if (at == 5) { if (line !~ /^ MFLOPS +Vax +MWIPS/) bad("summary heading expected"); next }
      if (at == 6) { if (line !~ /^  Gmean +MIPS/) bad("summary heading expected"); next }
      if (at == 7) {
        if (split(line, figure, " ") != 11) bad("eleven summary figures expected")
        for (k = 1; k <= 11; ++k) if (figure[k] !~ /^[0-9.]+$/) bad("summary figure expected")
        state = "checks"; next
      }
      if (state == "checks") {
        if (line ~ /^ CPU /) bad("system lines without the empty line before them")
        if (line == results_as_expected || line ~ /Non-standard|Wrong|differ/) seen_check = 1
        if (line == "" && seen_check && previous != "") { state = "os"; seen_check = 0 }
        previous = line; next
      }
      if (state == "os") { if (line !~ /^ .+/) bad("operating-system line expected"); state = "cpu"; next }
      if (state == "cpu") { if (line !~ /^ CPU .* MHz$/) bad("processor line expected"); state = "memory"; next }
      if (state == "memory") { if (line !~ /^ Memory [0-9]+ KB/) bad("memory line expected"); state = "last"; next }
      if (state == "last") { if (line != "") bad("empty last line expected"); state = "end"; next }
    }
    END {
      if (broken) exit 1
      if (reports > 0 && state != "end") { print "the last report is cut short" > "/dev/stderr"; exit 1 }
      print reports + 0
    }' "$1"
}

# The bytes of FILE from offset SIZE on, in a file of their own.
tail_from() { tail -c +$(($2 + 1)) "$1"; }

expect_reports() {  # FILE COUNT
  local found
  found=$(count_reports "$1") || { fail "$1 is not made of whole reports"; return; }
  [[ $found == "$2" ]] || fail "$found reports in $1, expected $2"
}

# Runs the program in DIR with its standard streams as the caller redirects
# them; bounded by run_limit. Sets status.
run_in() {
  local dir=$1
  (cd "$dir" && exec timeout -k 5 "$run_limit" "$program")
  status=$?
  if ((status == 124 || status == 137)); then fail "the run did not end within $run_limit s"; fi
}

# Waits, at most LIMIT seconds, until FILE contains TEXT.
wait_for_text() {
  local file=$1 text=$2 limit=$3 tenths=0
  until grep -q -F -- "$text" "$file" 2>/dev/null; do
    ((tenths++ < limit * 10)) || return 1
    sleep 0.1
  done
}

case_concurrent_runs() {
  local dir pids=() k
  dir=$(scratch)
  for k in 1 2 3; do
    (cd "$dir" && exec timeout -k 5 "$run_limit" "$program" >"$dir/out.$k" 2>&1) &
    pids+=($!)
  done
  for k in 0 1 2; do
    wait "${pids[$k]}" || fail "run $((k + 1)) ended with status $?"
  done
  expect_reports "$dir/Whets.txt" 3
}

case_killed_run() {
  local dir marker pid size
  dir=$(scratch)
  run_in "$dir" >/dev/null 2>&1
  run_in "$dir" >/dev/null 2>&1
  expect_reports "$dir/Whets.txt" 2
  cp "$dir/Whets.txt" "$dir/before"
  # Killed during calibration, and during the reported run; the console is
  # line buffered so that the kill lands after the line is printed.
  for marker in "Calibrate" "Loop content"; do
    (cd "$dir" && exec stdbuf -oL "$program" >"$dir/out" 2>&1) &
    pid=$!
    wait_for_text "$dir/out" "$marker" 10 || fail "no \"$marker\" within 10 s"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if grep -q -F "MWIPS" "$dir/out"; then fail "the run was past its loops when killed"; fi
    cmp "$dir/before" "$dir/Whets.txt" || fail "killed after \"$marker\": Whets.txt changed"
  done
}

case_odd_existing_file() {
  local dir size name
  # name, then printf text of the file's earlier content
  local -a contents=(
    "empty" ""
    "no_final_line_break" "an earlier line\r\nand one without a break"
    "not_text" "\x00\xff\xfe\x80\x1a\x7f binary \x00\r\x1a"
    "bare_cr" "one\rtwo\r"
    "lf_only" "an earlier line\nanother\n"
  )
  for ((k = 0; k < ${#contents[@]}; k += 2)); do
    name=${contents[$k]}
    dir=$(scratch)/$name
    mkdir -p "$dir"
    printf "${contents[$k + 1]}" >"$dir/Whets.txt"
    cp "$dir/Whets.txt" "$dir/before"
    size=$(stat -c %s "$dir/before")
    run_in "$dir" >/dev/null 2>&1
    ((status == 0)) || fail "$name: status $status"
    cmp -n "$size" "$dir/before" "$dir/Whets.txt" || fail "$name: the earlier content changed"
    expect_report_after "$dir/Whets.txt" "$size" "$name"
  done
  # A megabyte of random bytes.
  dir=$(scratch)/random
  mkdir -p "$dir"
  head -c 1048576 /dev/urandom >"$dir/Whets.txt"
  cp "$dir/Whets.txt" "$dir/before"
  run_in "$dir" >/dev/null 2>&1
  cmp -n 1048576 "$dir/before" "$dir/Whets.txt" || fail "random: the earlier content changed"
  expect_report_after "$dir/Whets.txt" 1048576 random
}

# FILE holds one whole report after its first SIZE bytes, on a line of its
# own: after earlier content whose last line has no line break, a CR LF
# comes first.
expect_report_after() {  # FILE SIZE WHAT
  local at=$2
  if (($2 > 0)) && [[ $(head -c "$2" "$1" | tail -c 1 | od -An -tx1 | tr -d ' ') != 0a ]]; then
    [[ $(tail_from "$1" "$2" | head -c 2 | od -An -tx1 | tr -d ' ') == 0d0a ]] ||
      fail "$3: the report does not start on a new line"
    at=$(($2 + 2))
  fi
  tail_from "$1" "$at" >"$1.new"
  expect_reports "$1.new" 1
}

# What the console shows when the results file cannot be opened.
cannot_open=$'\n Double Precision C/C++ Whetstone Benchmark Optimised \n\nCannot open results file \n\nPress any key\n'

# The failure path, taken at once: exit status 1, exactly the failure texts
# on the console (in FILE), within ELAPSED_MS. WHAT names the run.
expect_cannot_open() {  # WHAT FILE ELAPSED_MS
  ((status == 1)) || fail "$1: status $status, expected 1"
  [[ $(cat "$2"; echo x) == "${cannot_open}x" ]] || { fail "$1: console text differs"; cat -A "$2"; }
  (($3 < 3000)) || fail "$1: took $3 ms: it waited"
}

case_results_file_is_directory() {
  local dir how start elapsed
  dir=$(scratch)
  mkdir "$dir/Whets.txt"
  for how in dev_null closed empty_pipe open_pipe; do
    start=$(date +%s%N)
    case $how in
      dev_null) run_in "$dir" </dev/null >"$dir/out" 2>"$dir/err" ;;
      closed) run_in "$dir" <&- >"$dir/out" 2>"$dir/err" ;;
      empty_pipe) : | run_in "$dir" >"$dir/out" 2>"$dir/err" ;;
      # A pipe that stays open and silent: the program must not wait for it.
      open_pipe)
        rm -f "$dir/fifo" && mkfifo "$dir/fifo"
        exec 3<>"$dir/fifo"
        run_in "$dir" <&3 >"$dir/out" 2>"$dir/err"
        exec 3<&- ;;
    esac
    elapsed=$((($(date +%s%N) - start) / 1000000))
    expect_cannot_open "$how" "$dir/out" "$elapsed"
    [[ $(cat "$dir/err") == "whetstone: cannot open results file Whets.txt: Is a directory" ]] ||
      fail "$how: standard error holds [$(cat "$dir/err")], not the file and the reason"
    [[ -d $dir/Whets.txt && -z $(ls -A "$dir/Whets.txt") ]] || fail "$how: the directory changed"
  done
}

case_results_file_full() {
  local dir
  dir=$(scratch)
  ln -s /dev/full "$dir/Whets.txt"
  run_in "$dir" >"$dir/out" 2>"$dir/err"
  ((status == 1)) || fail "status $status, expected 1"
  grep -q -F "Whets.txt" "$dir/err" || fail "standard error does not name Whets.txt"
  grep -q -F "No space left on device" "$dir/err" || fail "standard error does not give the reason"
  cat "$dir/err"
}

# A disk that fills part way through the report: Whets.txt's last block has
# room for part of the report only, and no block is left after it. The report
# must be written whole or not at all: the earlier bytes stay exactly, the
# reason is given and the status is 1. Needs root to mount a small tmpfs.
case_results_file_fills_part_way() {
  local dir disk
  disk=$work_dir/$case/disk
  if mountpoint -q "$disk" 2>/dev/null; then umount "$disk" || umount -l "$disk"; fi  # a killed run's
  dir=$(scratch)
  if ((EUID != 0)); then skip "needs root to mount a small tmpfs"; return; fi
  mkdir -p "$disk"
  if ! mount -t tmpfs -o size=8k,mode=755 whetstone-test "$disk" 2>"$dir/mount.err"; then
    skip "cannot mount a tmpfs here: $(cat "$dir/mount.err")"; return
  fi
  # Two pages: one taken by another file, one by Whets.txt with 196 bytes free.
  head -c 4096 /dev/zero >"$disk/other"
  printf 'an earlier report\r\n' >"$disk/Whets.txt"
  head -c $((3900 - 19)) /dev/urandom >>"$disk/Whets.txt"
  cp "$disk/Whets.txt" "$dir/before"
  run_in "$disk" </dev/null >"$dir/out" 2>"$dir/err"
  ((status == 1)) || fail "status $status, expected 1"
  [[ $(cat "$dir/err") == "whetstone: cannot write Whets.txt: No space left on device" ]] ||
    { fail "standard error differs"; cat "$dir/err"; }
  cmp "$dir/before" "$disk/Whets.txt" ||
    fail "Whets.txt changed: $(stat -c %s "$disk/Whets.txt") bytes instead of 3900"
  umount "$disk" || umount -l "$disk"
}

# Whets.txt a FIFO: without a reader the program takes the failure path at
# once instead of waiting in the open; with a reader the reader receives one
# whole report.
case_results_file_fifo() {
  local dir start elapsed
  dir=$(scratch)
  mkfifo "$dir/Whets.txt"
  start=$(date +%s%N)
  run_in "$dir" </dev/null >"$dir/out" 2>"$dir/err"
  elapsed=$((($(date +%s%N) - start) / 1000000))
  expect_cannot_open "no reader" "$dir/out" "$elapsed"
  # A reader that holds the FIFO open (read and write, so that opening it does
  # not wait); the pipe's buffer keeps the report until it is read below.
  exec 3<>"$dir/Whets.txt"
  run_in "$dir" </dev/null >"$dir/out" 2>"$dir/err" 3<&-
  ((status == 0)) || fail "with a reader: status $status, expected 0"
  timeout 2 cat <&3 >"$dir/received"
  exec 3<&-
  expect_reports "$dir/received" 1
}

# A read-only Whets.txt. An ordinary user's run takes the failure path and
# leaves the file byte for byte; root, whom the system lets write to any
# file, appends its report. As root the first half runs as user nobody.
case_results_file_read_only() {
  local dir start elapsed size
  dir=$(mktemp -d)  # where user nobody can reach it
  chmod 755 "$dir"
  cp "$program" "$dir/whetstone"
  printf 'an earlier report\r\n' >"$dir/Whets.txt"
  chmod 444 "$dir/Whets.txt"
  cp "$dir/Whets.txt" "$dir/before"
  local -a as_user=()
  if ((EUID == 0)); then
    if command -v setpriv >/dev/null; then
      as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    elif command -v runuser >/dev/null; then
      as_user=(runuser -u nobody --)
    else
      skip "root without setpriv or runuser cannot run as an ordinary user"; rm -rf "$dir"; return
    fi
  fi
  start=$(date +%s%N)
  (cd "$dir" && exec timeout -k 5 "$run_limit" "${as_user[@]}" ./whetstone </dev/null >"$dir/out" 2>"$dir/err")
  status=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  expect_cannot_open "ordinary user" "$dir/out" "$elapsed"
  [[ $(cat "$dir/err") == "whetstone: cannot open results file Whets.txt: Permission denied" ]] ||
    fail "ordinary user: standard error holds [$(cat "$dir/err")], not the file and the reason"
  cmp "$dir/before" "$dir/Whets.txt" || fail "ordinary user: Whets.txt changed"
  if ((EUID == 0)); then
    size=$(stat -c %s "$dir/before")
    (cd "$dir" && exec timeout -k 5 "$run_limit" ./whetstone </dev/null >"$dir/out" 2>"$dir/err")
    status=$?
    ((status == 0)) || fail "root: status $status, expected 0"
    cmp -n "$size" "$dir/before" "$dir/Whets.txt" || fail "root: the earlier content changed"
    tail_from "$dir/Whets.txt" "$size" >"$dir/new"
    expect_reports "$dir/new" 1
  fi
  rm -rf "$dir"
}

case_stdout_closed_early() {
  local dir first
  dir=$(scratch)
  first=$(cd "$dir" && timeout -k 5 "$run_limit" "$program" 2>"$dir/err" | head -1; echo "status ${PIPESTATUS[0]}")
  [[ $first == *"status 0" ]] || fail "ended with ${first##*status }, expected 0"
  expect_reports "$dir/Whets.txt" 1
}

case_stdout_full() {
  local dir start elapsed
  dir=$(scratch)
  start=$(date +%s%N)
  run_in "$dir" >/dev/full 2>"$dir/err"
  elapsed=$((($(date +%s%N) - start) / 1000000))
  ((status == 0)) || fail "status $status, expected 0"
  # The fast clock is in place: a run at the real clock's pace takes over ten seconds.
  ((elapsed < 8000)) || fail "the run took $elapsed ms: the clock is not the fast one"
  expect_reports "$dir/Whets.txt" 1
}

# Standard output closed before the start: the results file must not take its
# place and receive the console text.
case_stdout_closed() {
  local dir
  dir=$(scratch)
  run_in "$dir" >&- 2>"$dir/err"
  ((status == 0)) || fail "status $status, expected 0"
  expect_reports "$dir/Whets.txt" 1
}

# ---- Every output of a run with options, under the same rules ------------

fixtures=$(dirname "$(realpath "$0")")/../fixtures

# The program with options in DIR, bounded; standard streams as the caller
# redirects them. Sets status.
run_with() {  # DIR ARGUMENTS...
  local dir=$1
  shift
  (cd "$dir" && exec timeout -k 5 "$run_limit" "$program" "$@")
  status=$?
  if ((status == 124 || status == 137)); then fail "the run did not end within $run_limit s"; fi
}

# What a folder holds: names, kinds, sizes and contents, to show it unchanged.
folder_state() { (cd "$1" && find . -mindepth 1 -printf '%p %y %l %s\n' | sort && find . -type f -exec md5sum {} + | sort); }

expect_status() {  # WHAT EXPECTED
  ((status == $2)) || fail "$1: status $status, expected $2"
}

# A JSON document, parsed: prints the value of the Python expression EXPR of
# `d`, or fails.
json_value() {  # FILE EXPR
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1], encoding="utf-8")); print(eval(sys.argv[2]))' "$1" "$2"
}

# Two outputs that end in one file, however they are named, are refused
# before anything runs, and every file stays as it was.
case_outputs_in_one_file() {
  local dir row name set_up arguments
  local -a rows=(
    "json_link_to_new_results|rm lab.txt; ln -s lab.txt run.json|--results lab.txt --json run.json"
    "json_link_to_results|ln -s lab.txt run.json|--results lab.txt --json run.json"
    "results_dangling_link_to_json|ln -s run.json lab2.txt|--results lab2.txt --json run.json"
    "json_link_chain_to_new_results|ln -s new.txt a.json; ln -s a.json b.json|--results new.txt --json b.json"
    "hard_link|ln lab.txt run.json|--results lab.txt --json run.json"
    "both_on_standard_output|:|--results - --json /dev/stdout"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r name set_up arguments <<<"$row"
    dir=$(scratch)/$name
    mkdir -p "$dir"
    printf 'an earlier report\r\n' >"$dir/lab.txt"
    (cd "$dir" && eval "$set_up")
    local before
    before=$(folder_state "$dir")
    # shellcheck disable=SC2086
    run_with "$dir" --repeat 3 --seconds 0.5 --quiet $arguments </dev/null >"$dir/../out" 2>"$dir/../err"
    expect_status "$name" 2
    grep -q -F "names the results file itself" "$dir/../err" || fail "$name: standard error: $(cat "$dir/../err")"
    [[ $(folder_state "$dir") == "$before" ]] || fail "$name: the folder changed"
  done
}

# A FIFO with no reader, as the JSON file or compare's chart: the failure is
# at once, with its reason; with a reader, the reader gets the document.
case_output_fifo() {
  local dir start elapsed
  dir=$(scratch)
  mkfifo "$dir/run.json" "$dir/chart.svg"
  start=$(date +%s%N)
  run_with "$dir" --no-results --seconds 0.5 --quiet --json run.json </dev/null >"$dir/out" 2>"$dir/err"
  expect_status "JSON, no reader" 1
  grep -q -F "run.json: No such device or address" "$dir/err" || fail "JSON: standard error: $(cat "$dir/err")"
  run_with "$dir" compare "$fixtures/base.json" --plot chart.svg </dev/null >"$dir/out" 2>"$dir/err"
  expect_status "chart, no reader" 1
  grep -q -F "chart.svg: No such device or address" "$dir/err" || fail "chart: standard error: $(cat "$dir/err")"
  elapsed=$((($(date +%s%N) - start) / 1000000))
  ((elapsed < 20000)) || fail "took $elapsed ms"
  exec 3<>"$dir/run.json"
  run_with "$dir" --no-results --seconds 0.5 --quiet --json run.json </dev/null >"$dir/out" 2>"$dir/err" 3<&-
  expect_status "JSON, with a reader" 0
  timeout 2 cat <&3 >"$dir/received"
  exec 3<&-
  [[ $(json_value "$dir/received" 'len(d["runs"])') == 1 ]] || fail "the reader got no whole document"
}

# Names that lead to the program's own standard output mean that stream, as
# `-` does: nothing is renamed over it, and nothing the console wrote is lost.
case_output_standard_stream_names() {
  local dir name
  dir=$(scratch)
  for name in - /dev/stdout /proc/self/fd/1 /dev/fd/1; do
    for quiet in "" --quiet; do
      # Into a pipe.
      run_with "$dir" --no-results --seconds 0.5 $quiet --json "$name" </dev/null 2>"$dir/err" | cat >"$dir/piped"
      status=${PIPESTATUS[0]}
      expect_status "$name $quiet into a pipe" 0
      [[ $(json_value "$dir/piped" 'len(d["runs"])' 2>&1) == 1 ]] ||
        fail "$name $quiet into a pipe: $(stat -c %s "$dir/piped") bytes, not the document"
      # Into a file: the document there, the console text on standard error.
      run_with "$dir" --no-results --seconds 0.5 $quiet --json "$name" </dev/null >"$dir/o.txt" 2>"$dir/err"
      expect_status "$name $quiet into a file" 0
      [[ $(json_value "$dir/o.txt" 'len(d["runs"])' 2>&1) == 1 ]] || fail "$name $quiet into a file: not the document"
      if [[ -z $quiet ]] && ! grep -q MWIPS "$dir/err"; then fail "$name into a file: the console text is lost"; fi
    done
  done
  # The reports on standard output, the same way; no file named "-".
  for name in - /dev/stdout; do
    run_with "$dir" --results "$name" --repeat 2 --seconds 0.5 </dev/null >"$dir/reports" 2>"$dir/err"
    expect_status "--results $name" 0
    # Reports with notes: whole, each line ending in CR LF.
    [[ $(grep -c -a -F "$asterisk_line" "$dir/reports") == 2 && $(grep -c -a -v $'\r$' "$dir/reports") == 0 ]] ||
      fail "--results $name: not two whole reports on standard output"
    [[ $(head -c ${#asterisk_line} "$dir/reports") == "$asterisk_line" ]] || fail "--results $name: text before the first report"
    grep -q MWIPS "$dir/err" || fail "--results $name: the console text is lost"
  done
  [[ ! -e $dir/- ]] || fail "a file named - was made"
  # A closed standard output takes no document: an error, before any run.
  run_with "$dir" --no-results --seconds 0.5 --json /dev/stdout </dev/null >&- 2>"$dir/err"
  expect_status "closed standard output" 1
  grep -q -F "Bad file descriptor" "$dir/err" || fail "closed standard output: $(cat "$dir/err")"
}

# A file the run could not write in the end is refused before the runs: a
# JSON file the user may not write (as an ordinary user; root may), a socket
# nothing listens on, an immutable file (root only, where the file system
# has the attribute).
case_output_refused_before_run() {
  local dir
  dir=$(mktemp -d)  # where user nobody can reach it
  chmod 755 "$dir"
  cp "$program" "$dir/whetstone"
  printf '{"old": true}\n' >"$dir/run.json"
  chmod 444 "$dir/run.json"
  local -a as_user=()
  if ((EUID == 0)); then
    # The user's own file in the user's own folder, which takes new files:
    # only the file's mode stands in the way.
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chown -R 65534:65534 "$dir"
  fi
  if ((EUID == 0)) && ! command -v setpriv >/dev/null; then
    skip "read-only JSON: root without setpriv cannot run as an ordinary user"
  else
    (cd "$dir" && exec timeout -k 5 "$run_limit" "${as_user[@]}" ./whetstone --no-results --json run.json --seconds 0.5 </dev/null >"$dir/out" 2>"$dir/err")
    status=$?
    expect_status "read-only JSON" 1
    [[ $(cat "$dir/err") == "whetstone: cannot write JSON file run.json: Permission denied" ]] ||
      fail "read-only JSON: standard error holds [$(cat "$dir/err")]"
    [[ ! -s $dir/out ]] || fail "read-only JSON: the run started"
    [[ $(cat "$dir/run.json") == '{"old": true}' ]] || fail "read-only JSON: the file changed"
  fi
  rm -rf "$dir"
  dir=$(scratch)
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$dir/run.sock"
  run_with "$dir" --no-results --json run.sock --seconds 0.5 </dev/null >"$dir/out" 2>"$dir/err"
  expect_status "stale socket" 1
  grep -q -F "run.sock: Connection refused" "$dir/err" || fail "stale socket: $(cat "$dir/err")"
  [[ ! -s $dir/out ]] || fail "stale socket: the run started"
  printf '{"old": true}\n' >"$dir/run.json"
  if ((EUID != 0)); then
    skip "immutable JSON: needs root for chattr +i"
  elif ! chattr +i "$dir/run.json" 2>/dev/null; then
    skip "immutable JSON: this file system has no immutable attribute"
  else
    run_with "$dir" --no-results --json run.json --seconds 0.5 </dev/null >"$dir/out" 2>"$dir/err"
    chattr -i "$dir/run.json"
    expect_status "immutable JSON" 1
    grep -q -F "run.json: Operation not permitted" "$dir/err" || fail "immutable JSON: $(cat "$dir/err")"
    [[ ! -s $dir/out ]] || fail "immutable JSON: the run started"
  fi
}

# A hard-linked JSON file on a full disk keeps its old document under both
# names. Needs root to mount a small tmpfs.
case_json_hard_link_disk_full() {
  local dir disk
  disk=$work_dir/$case/disk
  if mountpoint -q "$disk" 2>/dev/null; then umount "$disk" || umount -l "$disk"; fi
  dir=$(scratch)
  if ((EUID != 0)); then skip "needs root to mount a small tmpfs"; return; fi
  mkdir -p "$disk"
  if ! mount -t tmpfs -o size=8k,mode=755 whetstone-test "$disk" 2>"$dir/mount.err"; then
    skip "cannot mount a tmpfs here: $(cat "$dir/mount.err")"; return
  fi
  printf '{"old": true}\n' >"$disk/run.json"
  ln "$disk/run.json" "$disk/other.json"
  head -c 4096 /dev/zero >"$disk/filler"
  run_with "$disk" --no-results --seconds 0.5 --quiet --json run.json </dev/null >"$dir/out" 2>"$dir/err"
  expect_status "full disk" 1
  grep -q -F "No space left on device" "$dir/err" || fail "standard error: $(cat "$dir/err")"
  [[ $(cat "$disk/run.json") == '{"old": true}' && $(cat "$disk/other.json") == '{"old": true}' ]] ||
    fail "the old document is lost: $(stat -c %s "$disk/run.json") bytes"
  umount "$disk" || umount -l "$disk"
}

# Text that is not UTF-8: the user's is refused at the command line; the
# system's (host name, /etc/os-release) is made valid in the JSON. The
# second half needs root for namespaces of its own.
case_text_not_utf8() {
  local dir arguments
  dir=$(scratch)
  for arguments in $'--label \xff\xfe' $'--context k=\xff' $'--label caf\xc3'; do
    # shellcheck disable=SC2086
    run_with "$dir" --no-results --seconds 0.5 --json run.json $arguments </dev/null >"$dir/out" 2>"$dir/err"
    expect_status "$arguments" 2
    grep -q "UTF-8" "$dir/err" || fail "$arguments: $(cat "$dir/err")"
    [[ ! -e $dir/run.json ]] || fail "$arguments: a document was written"
  done
  if ((EUID != 0)) || ! unshare --uts --mount true 2>/dev/null; then
    skip "host name and os-release: needs root and namespaces (unshare)"; return
  fi
  printf 'NAME="Linux\xff"\nPRETTY_NAME="Bad\xff Linux"\nID=bad\n' >"$dir/os-release"
  (cd "$dir" && exec timeout -k 5 "$run_limit" unshare --uts --mount sh -c '
      printf "host\377" >/proc/sys/kernel/hostname && mount --bind os-release /etc/os-release &&
      exec "$0" --no-results --seconds 0.5 --quiet --label "€ label" --json run.json' "$program" </dev/null >"$dir/out" 2>"$dir/err")
  status=$?
  expect_status "system text" 0
  [[ $(json_value "$dir/run.json" 'd["context"]["host"]') == $'host\uFFFD' ]] ||
    fail "host name: $(json_value "$dir/run.json" 'd["context"]["host"]' 2>&1)"
  [[ $(json_value "$dir/run.json" 'd["label"]') == "€ label" ]] || fail "the label changed"
}

# Under a limit of four open files, the results file takes the last one and
# the system's facts cannot be read: the JSON says they are unknown, the
# report makes none up. The run's own CPU time needs no file: the verdict
# rests on it, and the count of runnable tasks it could not read is a note.
case_open_files_limit() {
  local dir
  dir=$(scratch)
  # Descriptors that the test's own runner left open (ctest's, a CI job's)
  # would count against the limit: the program's shell closes all but 0-2.
  local close_inherited='for fd in $(ls /proc/$$/fd); do ((fd > 2)) && eval "exec $fd>&-"; done; '
  # The limit is set in the program's own shell, after the redirections.
  (cd "$dir" && exec timeout -k 5 "$run_limit" bash -c "$close_inherited"'ulimit -n 4 && exec "$0" --json -' "$program") </dev/null >"$dir/run.json" 2>"$dir/err"
  status=$?
  ((status == 0 || status == 3)) || fail "status $status: $(cat "$dir/err")"
  local value
  for value in 'd["runs"][0]["conditions"]["runnable_tasks"]' 'd["fingerprint"]["physical_cores"]' \
               'd["fingerprint"]["smt"]' 'd["fingerprint"]["os"]' \
               'd["runs"][0]["conditions"]["own_cpu"]["waited_seconds"]'; do
    [[ $(json_value "$dir/run.json" "$value") == None ]] || fail "$value: $(json_value "$dir/run.json" "$value" 2>&1)"
  done
  [[ $(json_value "$dir/run.json" 'd["runs"][0]["conditions"]["own_cpu"]["share"] > 0') == True ]] ||
    fail "no share of the CPU: $(json_value "$dir/run.json" 'd["runs"][0]["conditions"]["own_cpu"]' 2>&1)"
  ! grep -q -a "Free 0 KB" "$dir/Whets.txt" || fail "the report makes up 0 KB of free memory"
  ! grep -q -a -F "$(uname -v)" "$dir/Whets.txt" || fail "the report gives the kernel's build text as the system's name"
  (cd "$dir" && exec timeout -k 5 "$run_limit" bash -c "$close_inherited"'ulimit -n 4 && exec "$0" --strict' "$program") </dev/null >"$dir/out" 2>"$dir/err"
  status=$?
  ((status == 0 || status == 3)) || fail "--strict: status $status"
  grep -q "note: the tasks runnable when the run began could not be read" "$dir/out" || fail "no note given"
}

# compare and the text it reads: a last line cut before its line break, a
# label in another script, a label with a blank at its end.
case_compare_reads_text() {
  local dir size cut_at line_end
  dir=$(scratch)
  run_with "$dir" --results lab.txt --seconds 0.5 --quiet --label nightly --json a.json </dev/null >/dev/null 2>&1
  expect_status "first run" 0
  # The summary figures line: cut inside its last figure, just before its
  # line break, and just after it.
  line_end=$(python3 -c '
import re, sys
text = open(sys.argv[1], "rb").read()
print(re.search(rb"\n( +[0-9.]+){11}\r\n", text).end() - 2)' "$dir/lab.txt")
  for cut_at in $((line_end - 1)) "$line_end" $((line_end + 2)); do
    head -c "$cut_at" "$dir/lab.txt" >"$dir/cut.txt"
    run_with "$dir" compare cut.txt </dev/null >"$dir/out" 2>"$dir/err"
    if ((cut_at < line_end + 2)); then
      expect_status "cut at $cut_at of $line_end" 1
      grep -q -F "cut short before its summary figures" "$dir/err" || fail "cut at $cut_at: $(cat "$dir/err")"
    else
      expect_status "cut after the figures' line break" 0
    fi
  done
  # One label, with and without a blank at its end, is one group, in the
  # reports and in the JSON documents alike (reports and documents are groups
  # of their own, as a report does not state its build).
  run_with "$dir" --results lab.txt --repeat 2 --seconds 0.5 --quiet --label "nightly " --json b.json </dev/null >/dev/null 2>&1
  run_with "$dir" --results lab.txt --repeat 2 --seconds 0.5 --quiet --label other --json c.json </dev/null >/dev/null 2>&1
  local inputs
  for inputs in "a.json b.json c.json" lab.txt; do
    # shellcheck disable=SC2086
    run_with "$dir" compare $inputs --group-by label </dev/null >"$dir/out" 2>"$dir/err"
    [[ $(grep -c -E '^ *[0-9]+ +nightly +[0-9]+ runs' "$dir/out") == 1 ]] || { fail "$inputs: nightly is not one group"; cat "$dir/out"; }
    grep -q -E '^ *[0-9]+ +nightly +3 runs' "$dir/out" || { fail "$inputs: the nightly group has not its 3 runs"; cat "$dir/out"; }
  done
  # Labels in another script stay as they are, and two stay two.
  local euros pounds
  euros=$(printf '€%.0s' {1..33})
  pounds=$(printf '£%.0s' {1..33})
  run_with "$dir" --results words.txt --seconds 0.5 --quiet --label "$euros" </dev/null >/dev/null 2>&1
  run_with "$dir" --results words.txt --seconds 0.5 --quiet --label "$pounds" </dev/null >/dev/null 2>&1
  for format in "" --markdown --csv; do
    run_with "$dir" compare words.txt $format </dev/null >"$dir/out" 2>"$dir/err"
    grep -q '€€€€€€' "$dir/out" && grep -q '££££££' "$dir/out" || { fail "compare $format: the labels are not shown as they are"; cat "$dir/out"; }
    ! grep -q '???' "$dir/out" || fail "compare $format: question marks"
  done
  # The table's rows line up by the columns a terminal gives them: each
  # row's self-check stands under its heading.
  run_with "$dir" compare words.txt </dev/null >"$dir/out" 2>"$dir/err"
  python3 - "$dir/out" <<'PY' || { fail "the table's rows do not line up"; cat "$dir/out"; }
import re, sys, unicodedata
def columns(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
heading = next(l for l in lines if "Check" in l)
rows = [l for l in lines if re.match(r" *[0-9]+ [0-9]{4}-", l)]
at = columns(heading[: heading.index("Check")])
sys.exit(0 if len(rows) == 2 and all(columns(l[: l.index(" ok ") + 1]) == at for l in rows) else 1)
PY
}

# FILE holds COUNT reports that compare reads, and nothing it skips.
expect_readable_reports() {  # FILE COUNT
  local found
  found=$("$program" compare "$1" --csv 2>"$1.err" | grep -c '^[0-9]*,figures,')
  [[ $found == "$2" && ! -s $1.err ]] || fail "$1: $found reports read, expected $2: $(cat "$1.err")"
}

# The results file replaced, cut off or in another encoding while the program
# holds it open: every report goes where the name leads, or the run fails
# saying why; a report after a last line without a line break starts on a
# line of its own; a UTF-16 file is refused before the run.
case_results_file_replaced() {
  local dir row name action pid top
  top=$(scratch)
  local -a rows=(
    "editor_save|cp lab.txt lab.txt.new && mv lab.txt.new lab.txt"
    "sed_in_place|sed -i 's/x/x/' lab.txt"
    "removed|rm lab.txt"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r name action <<<"$row"
    dir=$top/$name
    mkdir -p "$dir"
    # Three runs of a second each; the file changes once the first report is in.
    (cd "$dir" && exec timeout -k 5 "$run_limit" "$program" --results lab.txt --repeat 3 --seconds 15 --quiet) </dev/null >"$top/out" 2>"$top/err" &
    pid=$!
    wait_for_text "$dir/lab.txt" "$asterisk_line" 20 || fail "$name: no first report within 20 s"
    [[ $(grep -c -F -- "$asterisk_line" "$dir/lab.txt") == 1 ]] || skip "$name: more than one report before the change"
    (cd "$dir" && eval "$action")
    wait "$pid"
    status=$?
    expect_status "$name" 0
    if [[ $name == removed ]]; then
      expect_readable_reports "$dir/lab.txt" 2
    else
      expect_readable_reports "$dir/lab.txt" 3
    fi
  done
  # The working folder removed: the run fails, saying why.
  dir=$top/folder_removed
  mkdir -p "$dir"
  (cd "$dir" && exec timeout -k 5 "$run_limit" "$program" --results lab.txt --repeat 3 --seconds 15 --quiet) </dev/null >"$top/out" 2>"$top/err" &
  pid=$!
  wait_for_text "$dir/lab.txt" "$asterisk_line" 20 || fail "folder removed: no first report within 20 s"
  rm -rf "$dir"
  wait "$pid"
  status=$?
  expect_status "folder removed" 1
  grep -q -F "cannot write lab.txt: No such file or directory" "$top/err" || fail "folder removed: $(cat "$top/err")"
  # A last line without a line break: the report starts on a line of its
  # own, and compare reads it.
  dir=$top/no_final_line_break
  mkdir -p "$dir"
  printf 'my notes' >"$dir/nonl.txt"
  run_with "$dir" --seconds 0.5 --quiet --results nonl.txt </dev/null >/dev/null 2>&1
  expect_status "no final line break" 0
  [[ $(head -c 10 "$dir/nonl.txt" | od -An -c | tr -s ' ') == " m y n o t e s \r \n" ]] || fail "no final line break: $(head -c 12 "$dir/nonl.txt" | od -An -c)"
  run_with "$dir" compare nonl.txt </dev/null >"$dir/out" 2>"$dir/err"
  expect_status "compare after no final line break" 0
  grep -q " nonl.txt:2" "$dir/out" || fail "compare does not read the report: $(cat "$dir/out" "$dir/err")"
  # UTF-16, as Notepad's "Unicode" and PowerShell's Out-File write it, in
  # either byte order: refused before the run, with and without options.
  local order bom
  for order in "FF FE" "FE FF"; do
    dir=$top/utf16_${order// /}
    mkdir -p "$dir"
    bom=$(printf '\\x%s\\x%s' ${order})
    if [[ $order == "FF FE" ]]; then
      { printf "$bom"; printf 'notes\r\n' | iconv -f UTF-8 -t UTF-16LE; } >"$dir/Whets.txt"
    else
      { printf "$bom"; printf 'notes\r\n' | iconv -f UTF-8 -t UTF-16BE; } >"$dir/Whets.txt"
    fi
    cp "$dir/Whets.txt" "$dir/before"
    run_with "$dir" --seconds 0.5 --quiet </dev/null >"$dir/out" 2>"$dir/err"
    expect_status "UTF-16 $order" 1
    grep -q -F "UTF-16" "$dir/err" || fail "UTF-16 $order: $(cat "$dir/err")"
    ! grep -q "Calibrate\|MWIPS" "$dir/out" || fail "UTF-16 $order: the run went ahead"
    cmp -s "$dir/before" "$dir/Whets.txt" || fail "UTF-16 $order: the file changed"
    run_in "$dir" >"$dir/out" 2>"$dir/err"
    expect_status "UTF-16 $order, no options" 1
    [[ $(cat "$dir/out") == "$(printf '%s' "$cannot_open" | sed '$d')" || $(grep -c "Cannot open results file" "$dir/out") == 1 ]] || fail "UTF-16 $order, no options: $(cat "$dir/out")"
    cmp -s "$dir/before" "$dir/Whets.txt" || fail "UTF-16 $order, no options: the file changed"
  done
}

# Text from a file, a file's name or the system, in every output of compare:
# no terminal control (C0, C1, U+202E) reaches it, the chart is well-formed
# XML whatever a label holds, a CSV cell is never a formula and Markdown
# renders no HTML. The command line refuses such labels, and every form of
# bytes that is not UTF-8, as a table.
case_text_in_every_output() {
  local dir
  dir=$(scratch)
  run_with "$dir" --results lab.txt --repeat 3 --seconds 0.5 --quiet --label LABELX </dev/null >/dev/null 2>&1
  expect_status "the runs" 0
  run_with "$dir" --results lab.txt --repeat 3 --seconds 0.5 --quiet --label OTHERX </dev/null >/dev/null 2>&1
  run_with "$dir" --results lab.txt --repeat 3 --seconds 0.5 --quiet --label THIRDX </dev/null >/dev/null 2>&1
  # A processor line holding a terminal's title and clear-screen sequences,
  # labels holding a C1 control, U+202E, U+FFFE and U+FFFF, a formula and HTML;
  # and a file name holding ESC.
  python3 - "$dir/lab.txt" "$dir"/$'evil\e]0;owned\a.txt' <<'PY'
import sys
text = open(sys.argv[1], "rb").read()
text = text.replace(b" CPU ", b" CPU \x1b]0;owned\x07\x1b[2J\xc2\x9b31m ", 1)
text = text.replace(b"LABELX", "\ufffe\uffff\u0085\u202e<img src=x>".encode(), 3)
text = text.replace(b"OTHERX", b'=HYPERLINK("http://x","y")', 3)
text = text.replace(b"THIRDX", b"+1+cmd <b>&amp;", 3)
open(sys.argv[2], "wb").write(text)
PY
  local format out
  for format in "" "--group-by machine" "--group-by label" --csv --markdown "--group-by label --markdown" "--plot chart.svg"; do
    rm -f "$dir/chart.svg"
    # shellcheck disable=SC2086
    (cd "$dir" && timeout -k 5 "$run_limit" "$program" compare evil* $format) </dev/null >"$dir/out" 2>"$dir/err"
    status=$?
    ((status == 0)) || fail "compare $format: status $status: $(cat -v "$dir/err")"
    for out in "$dir/out" "$dir/err" "$dir/chart.svg"; do
      [[ -e $out ]] || continue
      if LC_ALL=C grep -q -P '[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\xaa-\xae]|\xe2\x81[\xa6-\xa9]|\xef\xbf[\xbe\xbf]' "$out"; then
        fail "compare $format: a control character in $(basename "$out"): $(LC_ALL=C grep -a -o -P '.{0,20}(\x1b|\x07|\xc2[\x80-\x9f]|\xe2\x80\xae|\xef\xbf[\xbe\xbf]).{0,10}' "$out" | head -3 | cat -v)"
      fi
    done
    case $format in
      --csv)
        grep -q -F "\"'=HYPERLINK(" "$dir/out" || fail "CSV: the formula is not neutralised: $(grep -a HYPER "$dir/out" | head -1)"
        grep -q -F "\"'+1+cmd" "$dir/out" || fail "CSV: +1+cmd is not neutralised"
        [[ $(grep -c $'\r$' "$dir/out") == $(wc -l <"$dir/out") ]] || fail "CSV: a line without CR LF"
        ;;
      *--markdown)
        ! grep -q -F "<img" "$dir/out" && ! grep -q -F "<b>" "$dir/out" || fail "Markdown $format: HTML passed through: $(grep -a -o '.\{0,10\}<[ib].\{0,10\}' "$dir/out" | head -2)"
        ;;
      --plot*)
        xmllint --noout "$dir/chart.svg" 2>"$dir/xmllint" || fail "the chart is not well-formed XML: $(head -3 "$dir/xmllint")"
        ;;
    esac
  done
  # The chart of groups (a dot plot) too.
  (cd "$dir" && timeout -k 5 "$run_limit" "$program" compare evil* --group-by label --plot chart.svg) </dev/null >/dev/null 2>&1
  xmllint --noout "$dir/chart.svg" 2>"$dir/xmllint" || fail "the dot plot is not well-formed XML: $(head -3 "$dir/xmllint")"
  # Labels and context on the command line: controls and bytes that are not
  # UTF-8 refused before anything runs.
  local row name bytes
  local -a rows=(
    "C1 control NEL|\xc2\x85"
    "C1 control CSI|\xc2\x9b"
    "right-to-left override U+202E|\xe2\x80\xae"
    "left-to-right isolate U+2066|\xe2\x81\xa6"
    "noncharacter U+FFFE|\xef\xbf\xbe"
    "noncharacter U+FFFF|\xef\xbf\xbf"
    "escape|\x1b[2J"
    "overlong slash, 2 bytes|\xc0\xaf"
    "overlong slash, 3 bytes|\xe0\x80\xaf"
    "overlong slash, 4 bytes|\xf0\x80\x80\xaf"
    "overlong NUL|\xc0\x80"
    "high surrogate U+D800|\xed\xa0\x80"
    "low surrogate U+DFFF|\xed\xbf\xbf"
    "beyond U+10FFFF|\xf4\x90\x80\x80"
    "5-byte form|\xf8\x88\x80\x80\x80"
    "cut 3-byte sequence|\xe2\x82"
    "cut 4-byte sequence|\xf0\x9f\x98"
    "lone continuation byte|\x80"
    "byte FE|\xfe"
    "byte FF|\xff"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r name bytes <<<"$row"
    bytes=$(printf "a${bytes}b")
    run_with "$dir" --no-results --seconds 0.5 --quiet --json run.json --label "$bytes" </dev/null >"$dir/out" 2>"$dir/err"
    expect_status "--label with $name" 2
    run_with "$dir" --no-results --seconds 0.5 --quiet --json run.json --context "k=$bytes" </dev/null >"$dir/out" 2>"$dir/err"
    expect_status "--context with $name" 2
    [[ ! -e $dir/run.json ]] || { fail "$name: a document was written"; rm -f "$dir/run.json"; }
  done
  # What stays accepted: text in any script.
  run_with "$dir" --no-results --seconds 0.5 --quiet --label "€ 日本 שלום" </dev/null >/dev/null 2>"$dir/err"
  expect_status "a label in other scripts" 0
}

# The small ones: a context note longer than a report's note line is refused;
# Ctrl-C in the closing pause ends the program as a signal does; --threads
# reads leading zeros as every whole number does.
case_small_faults() {
  local dir pid value
  dir=$(scratch)
  value=$(printf 'v%.0s' {1..99})
  run_with "$dir" --no-results --seconds 0.5 --context a="$value" --context b="$value" --context c="$value" \
    --context d="$value" --context e="$value" --context f="$value" </dev/null >"$dir/out" 2>"$dir/err"
  expect_status "a long context note" 2
  grep -q -F "a report keeps at most 599" "$dir/err" || fail "long context note: $(cat "$dir/err")"
  (cd "$dir" && FAST_CLOCK_REAL_PAUSES=1 exec stdbuf -oL "$program" --no-results --repeat 2 --seconds 0.5 \
    >"$dir/out" 2>&1) &
  pid=$!
  wait_for_text "$dir/out" "Verdict:" 20 || fail "no verdict within 20 s"
  sleep 0.3
  kill -INT "$pid"
  wait "$pid"
  status=$?
  expect_status "Ctrl-C in the closing pause" 130
  run_with "$dir" --no-results --seconds 0.5 --quiet --threads 000000000001 </dev/null >"$dir/out" 2>"$dir/err"
  expect_status "--threads 000000000001" 0
  # A help or version text that cannot be written is no success.
  local asked
  for asked in --help --version "compare --help"; do
    # shellcheck disable=SC2086
    run_with "$dir" $asked </dev/null >/dev/full 2>"$dir/err"
    expect_status "$asked into /dev/full" 1
    grep -q "No space left on device" "$dir/err" || fail "$asked into /dev/full: $(cat "$dir/err")"
  done
}

# Without /proc and /sys the machine's CPU count is unknown (null), not the
# count of the CPUs the run may use. Needs root for a mount namespace.
case_no_proc_or_sys() {
  local dir
  dir=$(scratch)
  if ((EUID != 0)) || ! unshare --mount true 2>/dev/null; then
    skip "no /proc or /sys: needs root and a mount namespace (unshare)"; return
  fi
  if grep -q -a -m 1 __asan_init "$program"; then
    skip "no /proc or /sys: a sanitized build's runtime needs /proc itself"; return
  fi
  (cd "$dir" && exec timeout -k 5 "$run_limit" unshare --mount --fork sh -c \
    'mount -t tmpfs none /sys && mount -t tmpfs none /proc && exec taskset -c 0 "$0" --no-results --seconds 0.5 --quiet --json run.json' \
    "$program") </dev/null >"$dir/out" 2>"$dir/err"
  status=$?
  ((status == 0 || status == 3)) || fail "no /proc or /sys: status $status: $(cat "$dir/err")"
  [[ $(json_value "$dir/run.json" 'd["fingerprint"]["logical_cpus"]') == None ]] ||
    fail "no /proc or /sys: logical_cpus $(json_value "$dir/run.json" 'd["fingerprint"]["logical_cpus"]' 2>&1)"
}

for case in "${cases[@]}"; do
  echo "== $case"
  before=$failures
  before_not_run=$not_run
  "case_$case"
  ((failures == before && not_run == before_not_run)) && echo "   ok"
done
if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
if ((not_run)); then
  echo "$not_run case(s) NOT RUN, the others passed"
  ((not_run == ${#cases[@]})) && exit 77
  exit 0
fi
echo "all hostile cases passed"
