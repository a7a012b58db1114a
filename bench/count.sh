#!/usr/bin/env bash
# Instructions per call counted by callgrind (repeatable, unlike times):
# prints one Markdown table. By default every LIKE workload and its floor
# (like_count); with "sounds", sounds-like on names of 4 to 12 bytes
# (sounds_count).
# usage: bench/count.sh BUILD_DIR [sounds]
set -euo pipefail
build=$(realpath "${1:-build}")
program=like_count table=()
if [ "${2:-}" = sounds ]; then program=sounds_count table=(--per-call); fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" \
    "$build/bench/$program" > "$out/sets.txt" 2> "$out/valgrind.txt") ||
    { cat "$out/valgrind.txt" >&2; exit 1; }
python3 "$(dirname "$0")/count_table.py" "${table[@]}" "$out/sets.txt" "$out"/cg.out.*
