#!/usr/bin/env bash
# SELECT count(*) ... WHERE x LIKE p over the same million rows in SQLite and
# PostgreSQL, each engine's own LIKE against the extension's; prints a
# Markdown table of medians. PostgreSQL runs one process per query
# (max_parallel_workers_per_gather 0), as SQLite does.
# usage: bench/engines_bench.sh BUILD_DIR [RUNS] [ROWS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
rows=${3:-1000000}
. "$(dirname "$0")/engines_data.sh"   # the server, $work, and the same rows in both engines

# column|pattern: a prefix, a contained text, a suffix, a "_" in front.
cases=("city|San%" "last|%mit%" "last|%t" "first|_r%")
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# sqlite_times EXTRA_ARGS... < statements: the real seconds of each, in ms
sqlite_times() {
    sqlite3 -bail "$@" "$work/people.db" | awk '/^Run Time:/ {printf "%.1f\n", $4 * 1000}'
}
psql_times() {
    "${psql[@]}" -q -d postgres | awk '/^Time:/ {print $2}'
}
repeat() { for _ in $(seq "$runs"); do echo "$1"; done; }
count_of() { sqlite3 "$work/people.db" "$1"; }

echo "| engine | WHERE | rows | engine's LIKE (ms) | ruraziz (ms) | ruraziz / engine |"
echo "|---|---|---|---|---|---|"
for c in "${cases[@]}"; do
    column=${c%%|*} pattern=${c#*|}
    query="SELECT count(*) FROM people WHERE $column LIKE '$pattern';"
    ext="SELECT count(*) FROM people WHERE ruraziz_like($column, '$pattern');"
    theirs=$( (echo ".timer on"; repeat "$query") | sqlite_times | median)
    ours=$( (echo ".timer on"; repeat "$ext") | sqlite_times "${with_extension[@]}" | median)
    n=$(count_of "$query")
    [ "$n" = "$(sqlite3 "${with_extension[@]}" "$work/people.db" "$ext")" ] \
        || { echo "SQLite: the two LIKEs disagree on $query" >&2; exit 1; }
    echo "| SQLite | \`$column LIKE '$pattern'\` | $n | $theirs | $ours | $(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}') |"

    own="SELECT count(*) FROM people WHERE $column LIKE '$pattern';"
    ext="SELECT count(*) FROM people WHERE ruraziz_like($column, '$pattern');"
    setup="SET max_parallel_workers_per_gather = 0;"
    theirs=$( (echo "$setup"; echo '\timing on'; repeat "$own") | psql_times | median)
    ours=$( (echo "$setup"; echo '\timing on'; repeat "$ext") | psql_times | median)
    [ "$("${psql[@]}" -Atq -d postgres -c "$own")" = "$("${psql[@]}" -Atq -d postgres -c "$ext")" ] \
        || { echo "PostgreSQL: the two LIKEs disagree on $own" >&2; exit 1; }
    echo "| PostgreSQL | \`$column LIKE '$pattern'\` | $n | $theirs | $ours | $(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}') |"
done
