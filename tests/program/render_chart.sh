#!/usr/bin/env bash
# The comparison chart drawn by a real SVG renderer: `whetstone compare
# --plot` on the sample reports, on groups of repeated runs (the dot plot)
# and on reports whose texts hold markup and bytes that are not text,
# rendered to PNG with rsvg-convert; each PNG must decode with the size the
# SVG gives and show every report's colour.
# Usage: render_chart.sh WHETSTONE SOURCE_DIR WORK_DIR
# Exit status 77 (test not run) when rsvg-convert or python3 is missing,
# which fails instead when CI=true.
set -uo pipefail
whetstone=$1
source_dir=$2
work_dir=$3
mkdir -p "$work_dir"

for tool in rsvg-convert python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "NOT RUN: $tool is missing (apt-get install librsvg2-bin python3)"
    [[ ${CI:-} == true ]] && exit 1
    exit 77
  fi
done

failures=0
# Renders $1.svg to $1.png and checks it with the colours of the first $2
# reports, read from their swatches; they must all differ.
render() {
  local chart=$1 reports=$2 width height colours
  width=$(sed -n 's/^<svg [^>]* width="\([0-9]*\)" height="\([0-9]*\)".*/\1/p' "$chart.svg")
  height=$(sed -n 's/^<svg [^>]* width="\([0-9]*\)" height="\([0-9]*\)".*/\2/p' "$chart.svg")
  mapfile -t colours < <(sed -n 's/^<rect id="swatch-[0-9]*" .* fill="#\([0-9a-f]\{6\}\)".*/\1/p' "$chart.svg")
  if ((${#colours[@]} != reports)) || (($(printf '%s\n' "${colours[@]}" | sort -u | wc -l) != reports)); then
    echo "FAIL: $chart.svg has ${#colours[@]} swatches, $(printf '%s\n' "${colours[@]}" | sort -u | wc -l) colours, for $reports reports"
    failures=$((failures + 1))
  fi
  if ! rsvg-convert "$chart.svg" -o "$chart.png"; then
    echo "FAIL: rsvg-convert could not render $chart.svg"
    failures=$((failures + 1))
    return
  fi
  python3 "$source_dir/tests/program/png_check.py" "$chart.png" "$width" "$height" \
    "${colours[@]}" || failures=$((failures + 1))
}

"$whetstone" compare "$source_dir"/docs/samples/*.txt --plot "$work_dir/samples.svg" || failures=$((failures + 1))
render "$work_dir/samples" 3

# Texts from the files go into the picture escaped and printable.
printf ' ********************************************************\r\n\r\n Whetstone Double Precision Benchmark Optimised via C/C++ <b>&amp;"x"\x01\xff\r\n\r\n MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal\r\n  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS\r\n   2294  25302   7344   3290   2428   1510    195    106   7798  10534   1578\r\n\r\n Numeric results were as expected\r\n\r\n OS</svg>&<!-- Version 1.0, \xc3\x28\r\n CPU ]]><x>, Features Code 0, Model Code "&", 1 MHz\r\n Memory 1 KB, Free 1 KB\r\n\r\n' \
  > "$work_dir/markup.txt"
"$whetstone" compare "$source_dir/docs/samples/gcc-12-O3.txt" "$work_dir/markup.txt" \
  --plot "$work_dir/markup.svg" >/dev/null || failures=$((failures + 1))
render "$work_dir/markup" 2

# Groups of repeated runs: the dot plot of MWIPS, a row and a colour per group.
fixtures=$source_dir/tests/program/fixtures
"$whetstone" compare "$fixtures/base.json" "$fixtures/same.json" "$fixtures/slower.json" \
  --plot "$work_dir/groups.svg" >/dev/null || failures=$((failures + 1))
grep -q 'MWIPS of every run' "$work_dir/groups.svg" ||
  { echo "FAIL: groups.svg is not the dot plot"; failures=$((failures + 1)); }
[[ $(grep -c '<circle ' "$work_dir/groups.svg") == 18 ]] ||
  { echo "FAIL: groups.svg does not draw the 18 runs"; failures=$((failures + 1)); }
render "$work_dir/groups" 3

# Many reports: one row per report (12 and 40), and past the limit of 200 the
# first ones with a note in the chart and on standard error.
for count in 12 40 201; do
  : >"$work_dir/many.txt"
  for ((i = 0; i < count; ++i)); do
    sed "s/    804    352/$(printf '%7d' $((400 + i * 37)))    352/" "$source_dir/docs/samples/gcc-12-O3.txt" >>"$work_dir/many.txt"
  done
  "$whetstone" compare "$work_dir/many.txt" --plot "$work_dir/many-$count.svg" >/dev/null 2>"$work_dir/many.err" ||
    failures=$((failures + 1))
  drawn=$((count < 200 ? count : 200))
  if ((count > 200)); then
    grep -q "Only the first 200 of $count reports are drawn" "$work_dir/many-$count.svg" ||
      { echo "FAIL: the chart of $count reports does not say that it shows 200"; failures=$((failures + 1)); }
    [[ $(cat "$work_dir/many.err") == "whetstone compare: the chart shows the first 200 of $count reports" ]] ||
      { echo "FAIL: standard error holds [$(cat "$work_dir/many.err")]"; failures=$((failures + 1)); }
  fi
  render "$work_dir/many-$count" "$drawn"
done

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "the charts render"
