#!/usr/bin/env bash
# Whether two builds of the program behave the same where their behaviour does
# not depend on the machine's speed: the helps, the errors and their exit
# statuses, and compare over the sample reports and JSON documents in every
# format, the chart and the gate included. Each case's standard output,
# standard error, exit status and written files are compared byte for byte.
#
#   tools/same_behaviour.sh OLD_PROGRAM NEW_PROGRAM
#
# For a change that should not change what the program does (a refactoring):
# build the commit before it and the one after, and run this over the two.
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 OLD_PROGRAM NEW_PROGRAM" >&2
    exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
samples=$root/docs/samples
fixtures=$root/tests/program/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=(
    "--help"
    "--version"
    "compare --help"
    "--seconds"
    "--seconds -1"
    "--repeat 0"
    "--no-such-option"
    "compare"
    "compare no-such-file.txt"
    "compare $samples/gcc-12-O3.txt $samples/clang-14-O3.txt $samples/gcc-12-O3-seconds-2.txt"
    "compare --figures all $samples/gcc-12-O3.txt $samples/clang-14-O3.txt"
    "compare --csv $samples/gcc-12-O3.txt $samples/clang-14-O3.txt $samples/gcc-12-O3-seconds-0.5-repeat-2.json"
    "compare --markdown $samples/gcc-12-O3.txt $samples/clang-14-O3.txt"
    "compare --group-by machine $samples/gcc-12-O3.txt $samples/clang-14-O3.txt $samples/gcc-12-O3-seconds-2.txt"
    "compare --plot chart.svg $samples/gcc-12-O3.txt $samples/clang-14-O3.txt"
    "compare $fixtures/base.json $fixtures/same.json $fixtures/slower.json"
    "compare --markdown --figures all $fixtures/base.json $fixtures/slower.json"
    "compare --csv $fixtures/base.json $fixtures/slower.json"
    "compare --fail-if-slower 1 $fixtures/base.json $fixtures/slower.json"
    "compare --fail-if-slower 1 $fixtures/base.json $fixtures/same.json"
    "compare --fail-if-slower 1 --figure n3 $fixtures/base.json $fixtures/slower.json"
    "compare --fail-if-slower 1 $samples/gcc-12-O3.txt"
    "compare --threshold 50 $fixtures/base.json $fixtures/slower.json"
    "compare --baseline 2 $fixtures/base.json $fixtures/slower.json"
    "compare --plot chart.svg $fixtures/base.json $fixtures/same.json $fixtures/slower.json"
    "compare --plot - $samples/gcc-12-O3.txt $samples/clang-14-O3.txt"
    "compare --plot chart.svg --baseline 3 $samples/gcc-12-O3.txt $samples/clang-14-O3.txt $samples/gcc-12-O3-seconds-2.txt $samples/gcc-12-O3-seconds-0.5-repeat-2.json $samples/clang-14-O3.txt $samples/gcc-12-O3.txt"
    "compare --group-by label --markdown $fixtures/base.json $fixtures/same.json $fixtures/slower.json"
    "compare --plot $samples/gcc-12-O3.txt $samples/gcc-12-O3.txt"
    "compare --baseline 9 $samples/gcc-12-O3.txt $samples/clang-14-O3.txt"
    "compare - -"
    "compare no-such-file.txt $samples/gcc-12-O3.txt"
    "compare --plot no-such-folder/chart.svg $samples/gcc-12-O3.txt"
    "--json . --seconds 0.5"
    "--results no-such-folder/Whets.txt --seconds 0.5"
    "--json Whets.txt"
    "--threads 99999"
    "--each-cpu --repeat 2"
    "--context a=1 --context a=2"
    "--strict --strict"
    "--repeat 2 --repeat 3"
    "--max-repeat 5"
    "--mpi"
    "--slow 5"
    "--repeat"
    "--no-such-option --help"
    "compare --csv"
)

different=0
for i in "${!cases[@]}"; do
    for side in old new; do
        dir=$work/$side/$i
        mkdir -p "$dir"
        program=$old
        [ $side = new ] && program=$new
        # The program's name appears in its usage lines: the same name on both sides.
        ln -s "$program" "$dir/whetstone"
        # shellcheck disable=SC2086
        (cd "$dir" && ./whetstone ${cases[$i]} >stdout 2>stderr </dev/null; echo $? >status)
        rm "$dir/whetstone"
    done
    if ! diff -r "$work/old/$i" "$work/new/$i" >"$work/diff" 2>&1; then
        echo "DIFFERENT: whetstone ${cases[$i]}"
        sed 's/^/  /' "$work/diff" | head -20
        different=$((different + 1))
    fi
done
echo "${#cases[@]} cases, $different different"
[ $different -eq 0 ]
