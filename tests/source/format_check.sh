#!/usr/bin/env bash
# Every C++ source and header the repository tracks is laid out as
# .clang-format says (the assembly keeps its own layout between
# "clang-format off" and "clang-format on"). Lists each file that is not and
# how to fix it; exit 77 (skipped) where clang-format is missing.
set -uo pipefail
cd "$1" || exit 1
formatter=$(command -v clang-format-14 || command -v clang-format) || {
    echo "NOT RUN: no clang-format (tools/setup.sh test installs it)"
    exit 77
}
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null)
if [ ${#files[@]} -eq 0 ]; then
    echo "NOT RUN: no tracked sources here (not a git checkout)"
    exit 77
fi
# One clang-format for every file: it starts in about a tenth of a second,
# which over each file apart came to most of this test's time.
findings=$("$formatter" --dry-run --Werror "${files[@]}" 2>&1)
status=$?
mapfile -t unformatted < <(printf '%s\n' "$findings" |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ $status -ne 0 ] && [ ${#unformatted[@]} -eq 0 ]; then
    # Not a layout finding: clang-format itself failed (a bad .clang-format, a missing file).
    printf '%s\n' "$findings"
    echo "clang-format failed (status $status)"
    exit 1
fi
for file in "${unformatted[@]}"; do echo "not formatted: $file"; done
echo "${#files[@]} files, ${#unformatted[@]} not formatted"
[ ${#unformatted[@]} -eq 0 ] || echo "fix with: $formatter -i FILE"
[ ${#unformatted[@]} -eq 0 ]
