#!/usr/bin/env bash
# compare --html without a browser: the page is well-formed XML (xmllint) for
# 1, 2, 10 and 30 groups, for single reports and for texts that try to be
# markup; no text from a file is left as markup; the same inputs give the
# same bytes; `compare PAGE.html` reads the reports back, giving the same
# table and the same page; and ab's page of two short rounds. Prints each
# page's size.
# Usage: html_page.sh WHETSTONE SOURCE_DIR WORK_DIR
# Exit status 77 (test not run) when xmllint or python3 is missing, which
# fails instead when CI=true.
set -uo pipefail
whetstone=$1
source_dir=$2
work_dir=$3
rm -rf "$work_dir" && mkdir -p "$work_dir" && cd "$work_dir" || exit 1

for tool in xmllint python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "NOT RUN: $tool is missing (tools/setup.sh test installs it)"
    [[ ${CI:-} == true ]] && exit 1
    exit 77
  fi
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# page NAME ARGS...: compare ARGS --html NAME.html, checked.
page() {
  local name=$1
  shift
  "$whetstone" compare "$@" --html "$name.html" >"$name.txt" 2>"$name.err" ||
    fail "$name: compare exited $? ($(head -c 300 "$name.err"))"
  xmllint --noout "$name.html" 2>"$name.xmllint" || fail "$name: not well-formed: $(head -3 "$name.xmllint")"
  [[ $(grep -c '<script' "$name.html") == 1 ]] || fail "$name: a <script> other than the data's"
  grep -q '<meta http-equiv="Content-Security-Policy" content="default-src '"'"'none'"'"';' "$name.html" ||
    fail "$name: no policy against every request"
  if grep -Eq ' (src|href|xlink:href)="' "$name.html"; then fail "$name: a reference to another file"; fi
  "$whetstone" compare "$@" --html "$name.again.html" >/dev/null 2>&1
  cmp -s "$name.html" "$name.again.html" || fail "$name: the same inputs gave other bytes"
  # Read back: the reports embedded give the same table and the same page.
  local options=()
  [[ $* == *"--group-by label"* ]] && options=(--group-by label)
  "$whetstone" compare "$name.html" "${options[@]}" --html "$name.read.html" >"$name.read.txt" 2>&1 ||
    fail "$name: compare could not read the page back ($(head -c 300 "$name.read.txt"))"
  cmp -s "$name.txt" "$name.read.txt" || fail "$name: the page read back gave another table"
  cmp -s "$name.html" "$name.read.html" || fail "$name: the page read back gave another page"
  printf '%-12s %9d bytes\n' "$name" "$(stat -c %s "$name.html")"
}

for groups in 1 2 10 30; do
  python3 "$source_dir/tests/program/html_inputs.py" "in$groups" "$groups" 8 >/dev/null
  page "groups$groups" in$groups/*.json --group-by label
done
# Reports of one run each: the table of reports, each its own group on the page.
python3 "$source_dir/tests/program/html_inputs.py" single 3 1 >/dev/null
page single single/*.json --group-by label
page fixtures "$source_dir/tests/program/fixtures/base.json" "$source_dir/tests/program/fixtures/slower.json"

python3 "$source_dir/tests/program/html_inputs.py" eachcpu 2 6 each-cpu >/dev/null
page eachcpu eachcpu/*.json --group-by label
grep -q '<ul class="cpus"><li[^>]*>CPU 0: ' eachcpu.html && ! grep -q 'class="cpus"' groups2.html ||
  fail "each-cpu: the map of CPUs is missing, or shown without --each-cpu runs"

# Cluster jobs: each rank's row and its dot, the host named in markup shown as text.
python3 "$source_dir/tests/program/html_inputs.py" cluster 2 2 cluster >/dev/null
page cluster cluster/*.json --group-by label
[[ $(grep -c '<tr><td class="n">3</td><td>&lt;b&gt;node&lt;/b&gt;&amp;amp;?</td>' cluster.html) == 4 &&
  $(grep -c '><title>rank ' cluster.html) == 16 ]] ||
  fail "cluster: a rank's row or dot is missing, or its host is not shown as text"

python3 "$source_dir/tests/program/html_inputs.py" hostile 6 6 hostile >/dev/null
page hostile hostile/*.json --group-by label
# Nothing from a file stands as markup: the page's only elements are its own.
elements=$(grep -o '<[a-zA-Z][a-zA-Z0-9]*' hostile.html | sort -u | tr -d '<' | tr '\n' ' ')
for element in $elements; do
  case $element in
    html | head | meta | title | style | body | main | h1 | h2 | h3 | p | ul | li | strong | em | \
      section | div | table | caption | thead | tbody | tr | th | td | svg | text | line | rect | \
      circle | polyline | code | script) ;;
    *) fail "hostile: an element <$element> the writer never writes" ;;
  esac
done
grep -q '&lt;script&gt;alert(1)&lt;/script&gt;' hostile.html || fail "hostile: the label <script> is not shown as text"
grep -q '␛\[0m' hostile.html || fail "hostile: the file name's escape character is not made visible"
data=$(sed -n 's/^<script type="application\/json" id="whetstone-data">\(.*\)<\/script>$/\1/p' hostile.html)
[[ -n $data ]] || fail "hostile: no embedded data"
if [[ $data == *"<"* || $data == *">"* || $data == *"&"* ]]; then
  fail "hostile: the embedded data holds < > or &"
fi
[[ $data == *'\u003cscript\u003ealert(1)'* ]] || fail "hostile: the label's < is not written \\u003c"

# A page whose data was cut off is skipped with a warning.
head -c 2000 groups2.html >cut.html
"$whetstone" compare cut.html >cut.txt 2>&1
[[ $? == 1 ]] && grep -q 'cut.html: skipped: a page without the data' cut.txt ||
  fail "a page without its data: $(head -c 300 cut.txt)"

# ab's page: two rounds of this program against itself, the session's JSON
# document embedded whole.
if "$whetstone" ab "$whetstone" "$whetstone" --rounds 2 --seconds 0.5 --quiet --json ab.json \
  --html ab.html >ab.txt 2>&1; then
  xmllint --noout ab.html 2>ab.xmllint || fail "ab: not well-formed: $(head -3 ab.xmllint)"
  [[ $(grep -c '<script' ab.html) == 1 ]] || fail "ab: a <script> other than the data's"
  grep -q "Content-Security-Policy\" content=\"default-src 'none';" ab.html || fail "ab: no policy"
  python3 - ab.html ab.json <<'PY' || fail "ab: the embedded document is not the session's JSON"
import json, re, sys
page = open(sys.argv[1], encoding="utf-8").read()
data = re.search(r'<script type="application/json" id="whetstone-ab">(.*)</script>', page, re.S).group(1)
assert "<" not in data and json.loads(data) == json.load(open(sys.argv[2]))
PY
  printf '%-12s %9d bytes\n' ab "$(stat -c %s ab.html)"
else
  fail "ab: exited $? ($(tail -3 ab.txt))"
fi

((failures == 0)) && echo "all pages well-formed, escaped, reproducible and read back"
((failures == 0))
