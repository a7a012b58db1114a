#!/usr/bin/env bash
# ruraziz-host filter against the sqlite3 shell on the same million rows
# (already imported), both timed as whole processes; prints the medians.
# usage: bench/cli_bench.sh BUILD_DIR [RUNS] [ROWS]
set -euo pipefail
build=$1
runs=${2:-5}
rows=${3:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/make_people" "$rows" > "$work/people.csv"
sqlite3 "$work/people.db" ".mode csv" ".import $work/people.csv people"

where="last =* 'Smith' or city like 'San%'"
query="SELECT * FROM people WHERE soundex(last) = soundex('Smith') OR city LIKE 'San%'"

seconds() { local start end; start=$(date +%s.%N); "$@" > "$work/out"; end=$(date +%s.%N); awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

: > "$work/ours"; : > "$work/theirs"
for _ in $(seq "$runs"); do
    seconds "$build/ruraziz-host" filter --where "$where" "$work/people.csv" >> "$work/ours"
    ours_rows=$(($(wc -l < "$work/out") - 1))
    seconds sqlite3 -csv "$work/people.db" "$query" >> "$work/theirs"
    their_rows=$(wc -l < "$work/out")
done
ours=$(median < "$work/ours")
theirs=$(median < "$work/theirs")
echo "rows=$rows runs=$runs"
echo "ruraziz-host filter: median ${ours} s, $ours_rows rows kept"
echo "sqlite3 shell:       median ${theirs} s, $their_rows rows kept"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio (ruraziz-host / sqlite3): %.2f\n", a / b }'
