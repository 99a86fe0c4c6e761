#!/usr/bin/env bash
# The manual page is written by hand, so this holds it to the program: it
# renders without a warning from man or mandoc, and every option of the
# program's help and of compare's, history's and ab's helps is described in it and in
# docs/usage.md. Usage: manual_check.sh PROGRAM SOURCE_DIR
set -uo pipefail
program=$1
source_dir=$2
page=$source_dir/dist/whetstone.1
usage=$source_dir/docs/usage.md
status=0
fail() { echo "$*"; status=1; }

command -v man >/dev/null || { echo "not run: man is missing (package man-db)"; exit 77; }
command -v mandoc >/dev/null || { echo "not run: mandoc is missing (package mandoc)"; exit 77; }
export LC_ALL=C.UTF-8

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man --warnings: $warnings"
lint=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint: $lint"
while IFS= read -r line; do
  ((${#line} <= 80)) || fail "a line wider than 80 columns: $line"
done < <(MANWIDTH=80 man -l "$page" 2>/dev/null)

# The page names the program's own version.
version=$("$program" --version | head -n 1)
grep -q "^\.TH WHETSTONE 1 .*\"$version\"" "$page" || fail "the page's .TH line does not name $version"

# The long options of a help text.
help_options() {
  grep -E '^ +(-[a-zA-Z], )?--[a-z]' | sed -E 's/^ +(-[a-zA-Z], )?(--[a-z][a-z-]*).*/\2/' | sort -u
}
options=$( { "$program" --help; "$program" compare --help; "$program" history --help; "$program" ab --help; } | help_options)
[[ -n $options ]] || fail "no option found in the help"
for option in $options; do
  grep -qF -- "${option//-/\\-}" "$page" || fail "the manual page does not describe $option"
  grep -qF -- "\`$option" "$usage" || fail "docs/usage.md does not describe $option"
done
# And each short option where the help has one.
for short in $( { "$program" --help; "$program" compare --help; "$program" ab --help; } | grep -oE '^ +-[a-zA-Z],' | tr -d ' ,'); do
  grep -qE -- "\\\\-${short#-}([^a-zA-Z]|\$)" "$page" || fail "the manual page does not name $short"
done
[[ $status == 0 ]] && echo "the manual page renders cleanly and describes all $(wc -w <<<"$options") options"
exit $status
