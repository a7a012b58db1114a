#!/usr/bin/env bash
# Runs every test program of a build under valgrind's memcheck, death tests
# excluded (they end in a forked child on purpose); fails on any error or
# definite or indirect leak. The programs the tests start themselves
# (ruraziz-host above all) are checked too; the shell and the system tools
# that some tests go through are not. Each process reports into a file of
# its own, so a child's report neither mixes into the output a test
# compares nor goes unseen when the test does not look at its status.
# The programs are those the build lists in test_programs.txt, written by
# the CMake function that makes every test program.
# usage: tests/memcheck.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
list="$build/test_programs.txt"
[ -s "$list" ] || { echo "memcheck: no $list: configure and build $build with the tests first" >&2; exit 1; }
mapfile -t programs < "$list"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
# Each program runs as one GoogleTest shard per core, all shards at once:
# valgrind runs a process on one core, and the suite's cases are
# independent (ctest runs them side by side too).
shards=${RURAZIZ_MEMCHECK_SHARDS:-$(nproc)}
suppressions=$(cd "$(dirname "$0")" && pwd)/valgrind.supp    # what libraries do on purpose
runs=()
for program in "${programs[@]}"; do
    [ -x "$program" ] || { echo "memcheck: $program was not built" >&2; status=1; continue; }
    for ((shard = 0; shard < shards; shard++)); do runs+=("$program $shard"); done
done
# One shard: its program under valgrind, its own log files, and a line
# naming it when it fails.
run_shard() {
    local program=$1 shard=$2 test=${1##*/}
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --suppressions="$suppressions" \
        --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
        --trace-children=yes --trace-children-skip='*/sh,*/dash,*/bash,*/script,*/nm,*/readelf,*/gzip,*/zstd' \
        --quiet --log-file="$logs/$test.%p" \
        "$program" --gtest_filter='-*Death*' --gtest_brief=1 > "$logs/out.$test.$shard" 2>&1 ||
        { echo "memcheck: $test (shard $shard of $shards) failed"; cat "$logs/out.$test.$shard"; return 1; }
}
export -f run_shard
export logs shards suppressions
echo "memcheck: ${#programs[@]} programs, $shards shards each"
printf '%s\n' "${runs[@]}" | xargs -P "$shards" -L 1 bash -c 'run_shard $0 $1' || status=1
rm -f "$logs"/out.*
# valgrind writes its errors as "==PID== ..." and its own notices (debug
# information it cannot read, as in a module file a test cut short on
# purpose) as "--PID-- ...": only the first fail the run.
for log in "$logs"/*; do
    [ -s "$log" ] || continue
    name=${log##*/}
    if grep -q '^==[0-9]*==' "$log"; then
        echo "memcheck: errors in process ${name##*.}, run by ${name%.*}:"
        status=1
    else
        echo "memcheck: valgrind's notices for process ${name##*.}, run by ${name%.*}:"
    fi
    cat "$log"
done
[ -n "$(ls "$logs")" ] || { echo "memcheck: no process ran under valgrind"; exit 1; }
exit $status
