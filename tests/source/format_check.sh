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
unformatted=0
for file in "${files[@]}"; do
    if ! "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1; then
        echo "not formatted: $file"
        unformatted=$((unformatted + 1))
    fi
done
echo "${#files[@]} files, $unformatted not formatted"
[ $unformatted -eq 0 ] || echo "fix with: $formatter -i FILE"
[ $unformatted -eq 0 ]
