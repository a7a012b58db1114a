#!/usr/bin/env bash
# ruraziz-host filter against the sqlite3 shell querying the same rows
# already imported into a table, both timed as whole processes writing to a
# file; prints the medians, the ratios and the filter's peak resident memory.
# Every --jobs count must write the same bytes, and as many rows as sqlite3.
# usage: bench/cli_bench.sh BUILD_DIR [RUNS] [ROWS...]   (default: 5 runs, 1M and 10M rows)
set -euo pipefail
build=$1
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=("LIKE and a comparison" "sounds-like or LIKE")
wheres=("age > 60 and city like 'San%'" "last =* 'Smith' or city like 'San%'")
queries=("SELECT * FROM people WHERE age > 60 AND city LIKE 'San%'"
         "SELECT * FROM people WHERE soundex(last) = soundex('Smith') OR city LIKE 'San%'")
jobs_counts=(1 4 "$(nproc)")

source "$(dirname "$0")/cli_timing.sh"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
peak_kb() { /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }

echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
echo "sqlite3 $(sqlite3 --version | cut -d' ' -f1); $runs runs each, medians in seconds"
printf '%-9s %-22s %8s' rows query sqlite3
for j in "${jobs_counts[@]}"; do printf ' %8s %6s' "jobs $j" ratio; done
printf ' %10s\n' "peak RSS"
for rows in "${sizes[@]}"; do
    csv="$work/people.csv"
    "$build/bench/make_people" "$rows" > "$csv"
    rm -f "$work/people.db"
    sqlite3 "$work/people.db" ".mode csv" ".import $csv people"
    for q in 0 1; do
        : > "$work/theirs"
        for _ in $(seq "$runs"); do seconds sqlite3 -csv "$work/people.db" "${queries[$q]}" >> "$work/theirs"; done
        their_rows=$(wc -l < "$work/out")
        theirs=$(median < "$work/theirs")
        printf '%-9s %-22s %8s' "$rows" "${names[$q]}" "$theirs"
        for j in "${jobs_counts[@]}"; do
            : > "$work/ours"
            for _ in $(seq "$runs"); do
                seconds "$build/ruraziz-host" filter --jobs "$j" --where "${wheres[$q]}" "$csv" >> "$work/ours"
            done
            if [ "$j" = 1 ]; then cp "$work/out" "$work/one-job"; fi
            cmp -s "$work/out" "$work/one-job" || { echo; echo "jobs $j wrote other bytes than jobs 1" >&2; exit 1; }
            ours_rows=$(($(wc -l < "$work/out") - 1))
            [ "$ours_rows" = "$their_rows" ] || { echo; echo "kept $ours_rows rows, sqlite3 $their_rows" >&2; exit 1; }
            ours=$(median < "$work/ours")
            printf ' %8s %6s' "$ours" "$(ratio "$ours" "$theirs")"
        done
        rss=0
        for j in "${jobs_counts[@]}"; do
            kb=$(peak_kb "$build/ruraziz-host" filter --jobs "$j" --where "${wheres[$q]}" "$csv")
            [ "$kb" -gt "$rss" ] && rss=$kb
        done
        printf ' %7s MB\n' "$((rss / 1024))"
    done
done
