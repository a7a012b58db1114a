#!/usr/bin/env bash
# Runs every test binary of a build under valgrind's memcheck, death tests
# excluded (they end in a forked child on purpose); fails on any error or
# definite or indirect leak.
# usage: tests/memcheck.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
status=0
for test in module_test entry_test tool_test runtime_test runtime_threads_test; do
    echo "memcheck: $test"
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
        --quiet "$build/tests/$test" --gtest_filter='-*Death*' --gtest_brief=1 || status=1
done
exit $status
