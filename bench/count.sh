#!/usr/bin/env bash
# Instructions per call of every LIKE workload and its floor, counted by
# callgrind (repeatable, unlike times): prints one Markdown table.
# usage: bench/count.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" \
    "$build/bench/like_count" > "$out/sets.txt" 2> "$out/valgrind.txt") ||
    { cat "$out/valgrind.txt" >&2; exit 1; }
python3 "$(dirname "$0")/count_table.py" "$out/sets.txt" "$out"/cg.out.*
