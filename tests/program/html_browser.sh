#!/usr/bin/env bash
# compare's HTML page in Debian's chromium (tests/browser/page_check.mjs):
# a page of three groups, one of texts that try to be markup, one of
# --each-cpu runs, ab's page of two short rounds and history's page, each loaded
# with no request and no console error, its figures equal to
# `compare --csv`'s, laid out at 1280 and 390 pixels without sideways
# overflow or overlapping text, screenshots that are not blank, no axe-core
# violation, and pages when printed. The npm packages (playwright-core,
# axe-core, at the versions of tests/browser/package-lock.json) are installed
# into WORK_DIR/node on the first run; no browser is downloaded.
# Usage: html_browser.sh WHETSTONE SOURCE_DIR WORK_DIR
# Exit status 77 (test not run) when chromium, node or npm is missing or the
# packages cannot be installed, which fails instead when CI=true.
set -uo pipefail
whetstone=$1
source_dir=$2
work_dir=$3
mkdir -p "$work_dir" || exit 1

not_run() {
  echo "NOT RUN: $*"
  [[ ${CI:-} == true ]] && exit 1
  exit 77
}
chromium=${CHROMIUM:-/usr/bin/chromium}
[[ -x $chromium ]] || not_run "no chromium at $chromium (tools/setup.sh test installs it)"
for tool in node npm python3; do
  command -v "$tool" >/dev/null || not_run "$tool is missing (tools/setup.sh test installs it)"
done

# The packages, installed again only when the lock file changed.
modules=$work_dir/node
if ! cmp -s "$source_dir/tests/browser/package-lock.json" "$modules/package-lock.json" ||
  [[ ! -d $modules/node_modules/playwright-core ]]; then
  rm -rf "$modules" && mkdir -p "$modules"
  cp "$source_dir/tests/browser/package.json" "$source_dir/tests/browser/package-lock.json" "$modules/"
  (cd "$modules" && npm ci --ignore-scripts --no-audit --no-fund >npm.log 2>&1) ||
    not_run "npm ci could not install the checker's packages: $(tail -3 "$modules/npm.log")"
fi
cp "$source_dir/tests/browser/page_check.mjs" "$modules/"

cd "$work_dir" || exit 1
rm -rf plain hostile eachcpu
python3 "$source_dir/tests/program/html_inputs.py" plain 3 8 >/dev/null
python3 "$source_dir/tests/program/html_inputs.py" hostile 6 6 hostile >/dev/null
python3 "$source_dir/tests/program/html_inputs.py" eachcpu 2 6 each-cpu >/dev/null
failures=0
for name in plain hostile eachcpu; do
  "$whetstone" compare "$name"/*.json --group-by label --html "$name.html" >/dev/null &&
    "$whetstone" compare "$name"/*.json --group-by label --csv >"$name.csv" || {
    echo "FAIL: compare could not write the $name page"
    failures=$((failures + 1))
    continue
  }
  # The hostile texts' bytes stand in the CSV as they are, made visible on the page.
  mode=$([[ $name == hostile ]] && echo csv-numbers-only)
  CHROMIUM=$chromium timeout 120 node "$modules/page_check.mjs" "$name.html" "$name.csv" \
    "$work_dir" "$name" $mode || failures=$((failures + 1))
done
# ab's page, of two short rounds of this program against itself; it has no CSV to match.
if "$whetstone" ab "$whetstone" "$whetstone" --rounds 2 --seconds 0.5 --quiet --html ab.html \
  >ab.txt 2>&1; then
  echo "report,row" >ab.csv
  CHROMIUM=$chromium timeout 120 node "$modules/page_check.mjs" ab.html ab.csv "$work_dir" ab \
    csv-numbers-only || failures=$((failures + 1))
else
  echo "FAIL: ab could not write its page: $(tail -3 ab.txt)"
  failures=$((failures + 1))
fi
# history's page, of a stored series with one step; its table is no CSV of compare's.
rm -rf step
if python3 "$source_dir/bench/stored_runs.py" step 40 --machines 1 --step 0.95 >/dev/null &&
  "$whetstone" history step/m000.txt --html history.html >history.txt 2>&1; then
  echo "report,row" >history.csv
  CHROMIUM=$chromium timeout 120 node "$modules/page_check.mjs" history.html history.csv \
    "$work_dir" history csv-numbers-only || failures=$((failures + 1))
else
  echo "FAIL: history could not write its page: $(tail -3 history.txt)"
  failures=$((failures + 1))
fi

# The checker itself: a page broken on purpose (an outside image, a wide
# block, two words in one place, a figure changed) and a blank one must fail
# each check they break.
python3 - plain.html broken.html blank.html <<'PY'
import sys
page = open(sys.argv[1]).read()
broken = page.replace("<main>", '<main><img src="http://192.0.2.1/x.png"/>'
                      '<div style="width:2000px">wide</div><p style="position:relative">'
                      '<span style="position:absolute;left:0">one</span>'
                      '<span style="position:absolute;left:4px">two</span></p>', 1)
at = broken.index('<td class="n">', broken.index('<tr class="csv">'))
broken = broken[:at] + '<td class="n">9' + broken[at + len('<td class="n">'):]
open(sys.argv[2], "w").write(broken)
open(sys.argv[3], "w").write(page[:page.index("<body>")] + "<body><main></main></body></html>")
PY
mkdir -p controls
for name in broken blank; do
  CHROMIUM=$chromium timeout 120 node "$modules/page_check.mjs" "$name.html" plain.csv controls \
    "$name" >"$name.out" 2>&1 && { echo "FAIL: the checker passed the $name page"; failures=$((failures + 1)); }
done
for expected in "broken: no request attempted" "broken: no console error" \
  "broken: the figures equal" "broken: 1280 px: nothing overflows" "broken: 390 px: nothing overflows" \
  "broken: axe-core" "blank: 1280 px: the screenshot is not blank"; do
  grep -q "^FAILED $expected" broken.out blank.out ||
    { echo "FAIL: the checker did not find: $expected"; failures=$((failures + 1)); }
done
((failures == 0)) && echo "the checker fails a broken page and a blank one as it should"
((failures == 0)) && echo "the pages pass in $("$chromium" --version 2>/dev/null | head -1)"
((failures == 0))
