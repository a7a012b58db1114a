#!/usr/bin/env bash
# Instructions per row of SELECT count(*) ... WHERE x LIKE p in the sqlite3
# shell, SQLite's own LIKE against the extension's, counted by callgrind over
# everything sqlite3_step runs; the extension's row also says where its
# instructions go (by object file). Prints a Markdown table.
# usage: bench/engines_count.sh BUILD_DIR [ROWS]
set -euo pipefail
build=$(cd "$1" && pwd)
rows=${2:-200000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_people" "$rows" > "$work/people.csv"
sqlite3 "$work/people.db" ".mode csv" ".import $work/people.csv people"

cases=("city|San%" "last|%mit%" "last|%t" "first|_r%")

# count OUT_NAME QUERY [sqlite3 args...]: callgrind output of one query
count() {
    local out=$1 query=$2
    shift 2
    valgrind --tool=callgrind --toggle-collect=sqlite3_step --callgrind-out-file="$work/$out" \
        sqlite3 "$@" "$work/people.db" "$query" > /dev/null 2> "$work/valgrind.txt" ||
        { cat "$work/valgrind.txt" >&2; exit 1; }
}
total() { callgrind_annotate "$work/$1" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'; }
# instructions per row spent in the object files whose names match $2
in_objects() {
    callgrind_annotate --threshold=100 "$work/$1" |
        awk -v m="$2" -v n="$rows" '$0 ~ m && $1 ~ /^[0-9,]+$/ {gsub(",", "", $1); s += $1}
                                    END {printf "%.0f", s / n}'
}
per_row() { awk -v a="$1" -v n="$rows" 'BEGIN {printf "%.0f", a / n}'; }

echo "| WHERE | SQLite's LIKE (instr/row) | ruraziz (instr/row) | ratio | ruraziz.so | runtime and extension |"
echo "|---|---:|---:|---:|---:|---:|"
for c in "${cases[@]}"; do
    column=${c%%|*} pattern=${c#*|}
    query="SELECT count(*) FROM people WHERE $column LIKE '$pattern';"
    count own "$query"
    count ours "$query" -cmd ".load $build/ruraziz_sqlite"
    theirs=$(per_row "$(total own)") ours=$(per_row "$(total ours)")
    echo "| \`$column LIKE '$pattern'\` | $theirs | $ours |" \
         "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}') |" \
         "$(in_objects ours '/ruraziz\.so\]') | $(in_objects ours 'ruraziz_sqlite\.so\]') |"
done
