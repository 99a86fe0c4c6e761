#!/bin/bash
# `whetstone history` as shipped: its outputs, the gate's statuses, the
# files it cannot read, and that it changes no file.
#   history_check.sh WHETSTONE SOURCE_DIR
set -u
whetstone=$1
source_dir=$2
python=/usr/bin/python3
[ -x "$python" ] || python=python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# status WANTED COMMAND...: the command's exit status is WANTED.
status() {
    local wanted=$1; shift
    "$@" > out.txt 2> err.txt
    local got=$?
    [ "$got" = "$wanted" ] || fail "$* exited $got, not $wanted: $(head -c 400 err.txt)"
}

"$python" "$source_dir/bench/stored_runs.py" step 40 --machines 1 --step 0.95 > /dev/null || exit 1
"$python" "$source_dir/bench/stored_runs.py" flat 40 --machines 1 --step 1.0 > /dev/null || exit 1
"$python" "$source_dir/bench/stored_runs.py" short 6 --machines 1 > /dev/null || exit 1
"$python" "$source_dir/bench/stored_runs.py" docs 40 --machines 1 --format json --per-document 10 --step 0.95 > /dev/null || exit 1
before=$(sha256sum step/m000.txt flat/m000.txt)

status 0 "$whetstone" history step/m000.txt
grep -q '^Intel 000C06F2 2100 MHz, Linux 6.18 (standard; build not stated)$' out.txt || fail "no series title: $(cat out.txt)"
grep -Eq '^ +2 2026-01-01 20:00:00 .* -5\.[0-9] % ' out.txt || fail "no step at run 21: $(cat out.txt)"
status 4 "$whetstone" history step/m000.txt --fail-if-step-down 2
grep -q 'MWIPS fails --fail-if-step-down 2: the latest level (20 runs since run 21)' err.txt || fail "gate line: $(cat err.txt)"
status 0 "$whetstone" history step/m000.txt --fail-if-step-down 8
status 0 "$whetstone" history flat/m000.txt --fail-if-step-down 2
grep -q 'no step in 40 runs' err.txt || fail "flat gate line: $(cat err.txt)"
status 5 "$whetstone" history short/m000.txt --fail-if-step-down 2
grep -q '6 runs, a step needs at least 10' err.txt || fail "short gate line: $(cat err.txt)"
status 4 "$whetstone" history docs/*.json --fail-if-step-down 2
status 0 "$whetstone" history docs/*.json --json
"$python" -c "
import json, sys
d = json.load(open('out.txt'))
assert d['schema'] == 'whetstone-history' and d['schema_version'] == 1, d
levels = d['series'][0]['levels']
assert len(levels) == 2 and levels[1]['first_run'] == 21, levels
assert levels[1]['first']['context'] == 'commit=20', levels[1]
" || fail "the JSON document"
status 0 "$whetstone" history step/m000.txt --csv
[ "$(wc -l < out.txt)" = 3 ] || fail "CSV rows: $(cat out.txt)"
status 0 "$whetstone" history step/m000.txt --markdown
grep -q '^| level | from | to | runs |' out.txt || fail "Markdown: $(cat out.txt)"
status 0 "$whetstone" history - < step/m000.txt
grep -q 'nightly' out.txt || fail "standard input"
# The page beside the table: well-formed, the same bytes twice, never over a file read.
status 0 "$whetstone" history step/m000.txt --html page.html
grep -q '^Intel 000C06F2' out.txt || fail "no table beside --html: $(cat out.txt)"
if command -v xmllint > /dev/null; then
    xmllint --noout page.html || fail "the page is not well-formed"
else
    echo "NOT RUN: xmllint (the page's well-formedness)"
fi
grep -q '<script type="application/json" id="whetstone-history">' page.html || fail "no data in the page"
status 0 "$whetstone" history step/m000.txt --html -
cmp -s out.txt page.html || fail "--html - differs from the page written"
status 2 "$whetstone" history step/m000.txt --html step/m000.txt

# A Whets.txt of 70 MB is read in parts at once: the same history and the
# same warnings, with the same line numbers, as read whole from standard input.
"$python" "$source_dir/bench/stored_runs.py" large 120000 > /dev/null || exit 1
cat large/*.txt > large.txt
"$python" - <<'PY'
lines = open("large.txt", "rb").read().split(b"\n")
for at in (5, 700001, 1200000, len(lines) - 10):
    lines.insert(at, b"a note between reports\r")
open("large.txt", "wb").write(b"\n".join(lines))
PY
"$whetstone" history large.txt > parts.out 2> parts.err
"$whetstone" history - < large.txt > whole.out 2> whole.err
sed -i 's/^whetstone history: stdin:/whetstone history: large.txt:/' whole.err
[ -s parts.out ] && cmp -s parts.out whole.out || fail "a large file read in parts differs"
[ "$(wc -l < parts.err)" = 4 ] && cmp -s parts.err whole.err || fail "warnings in parts: $(diff parts.err whole.err)"

# Faults: a file that cannot be read (the others still read), none given,
# formats together, a bad figure; no run at all.
status 1 "$whetstone" history missing.txt step/m000.txt
grep -q '^whetstone history: cannot read missing.txt: No such file or directory$' err.txt || fail "missing file: $(cat err.txt)"
grep -q 'nightly' out.txt || fail "the readable file's history"
status 2 "$whetstone" history
status 2 "$whetstone" history step/m000.txt --csv --markdown
status 2 "$whetstone" history step/m000.txt --figure speed
status 2 "$whetstone" history step/m000.txt --fail-if-step-down 100
printf 'no report here\n' > notes.txt
status 1 "$whetstone" history notes.txt
grep -q 'no stored run found' err.txt || fail "no run: $(cat err.txt)"
[ "$(sha256sum step/m000.txt flat/m000.txt)" = "$before" ] || fail "a file read was changed"

[ "$failures" = 0 ] && echo "history: all cases as expected"
exit $((failures > 0))
