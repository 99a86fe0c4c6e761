#!/usr/bin/env bash
# wine_run.sh starts a program again only when Wine never started it: a
# failing status and not a word. A stand-in Wine plays each case; it counts
# its starts and, on the starts named, ends at once with status 3, silent.
# Usage: wine_run_check.sh WINE_RUN
set -uo pipefail
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: wine PROGRAM SILENT_STARTS STATUS WORDS. On a start counted
# in SILENT_STARTS ("1 2") it ends with 3 and says nothing; otherwise it says
# WORDS (on standard error, if they begin with "err:") and ends with STATUS.
cat >"$work/wine" <<'EOF'
#!/usr/bin/env bash
count_file=$(dirname "$0")/starts
echo x >>"$count_file"
start=$(wc -l <"$count_file")
[[ " $2 " == *" $start "* ]] && exit 3
if [[ $4 == err:* ]]; then echo "$4" >&2; elif [[ -n $4 ]]; then echo "$4"; fi
exit "$3"
EOF
chmod +x "$work/wine"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# case: silent starts, the program's status and words; the status, the
# starts and the number of "starting it again" notes wine_run.sh must give.
while IFS='|' read -r name silent status words want_status want_starts want_again; do
  for notes in stderr file; do
    rm -f "$work/starts" "$work/notes"
    touch "$work/notes"
    if [[ $notes == file ]]; then
      WINE_RUN_NOTES=$work/notes "$wine_run" "$work/wine" unit_x.exe "$silent" "$status" "$words" \
        >"$work/out" 2>"$work/err"
    else
      "$wine_run" "$work/wine" unit_x.exe "$silent" "$status" "$words" >"$work/out" 2>"$work/err"
    fi
    got_status=$?
    starts=$(wc -l <"$work/starts")
    again=$(cat "$work/err" "$work/notes" | grep -c "never started; starting it again")
    # The program's words on its own stream, each once; the notes where asked.
    if [[ $words == err:* ]]; then said=$work/err; else said=$work/out; fi
    if [[ "$got_status $starts $again" != "$want_status $want_starts $want_again" ]]; then
      fail "$name ($notes): status $got_status, $starts starts, $again notes" \
           "(want $want_status, $want_starts, $want_again)"
    elif [[ -n $words && $(grep -cxF -- "$words" "$said") != 1 ]]; then
      fail "$name ($notes): the program's words not once on their stream: $(cat "$work/out" "$work/err")"
    elif [[ -z $words && -s $work/out ]]; then
      fail "$name ($notes): words on standard output from a silent program: $(cat "$work/out")"
    elif [[ $notes == file ]] && grep -q "starting it again" "$work/err"; then
      fail "$name ($notes): a note on standard error, asked for in a file"
    else
      echo "ok   $name ($notes notes): status $got_status after $starts start(s)"
    fi
  done
done <<'CASES'
passes at once|none|0|[ PASSED ]|0|1|0
fails after a word, never again|none|1|[ FAILED ] one|1|1|0
a word on standard error only|none|1|err: no such file|1|1|0
passes in silence|none|0||0|1|0
never started once, then passes|1|0|[ PASSED ]|0|2|1
never started twice, then fails after a word|1 2|1|[ FAILED ] one|1|3|2
never started twice, then a word on standard error|1 2|2|err: cannot open|2|3|2
never starts: its status after three starts|1 2 3|0||3|3|2
CASES

((failures == 0)) || exit 1
echo "wine_run.sh: every case as it should be"
