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

# column|pattern[|escape]: the patterns of bench/engines_count.sh.
cases=("city|San%" "first|a_c%" "last|%mit%" "last|%abc%" "last|%t" "last|%abc" "first|a#_c%|#" "first|_r%")

# sqlite_times EXTRA_ARGS... < statements: the real seconds of each, in ms
sqlite_times() {
    sqlite3 -bail "$@" "$work/people.db" | awk '/^Run Time:/ {printf "%.1f\n", $4 * 1000}'
}
psql_times() {
    "${psql[@]}" -q -d postgres | awk '/^Time:/ {print $2}'
}
repeat() { for _ in $(seq "$runs"); do echo "$1"; done; }
# alternate A B: the two statements, one after the other, $runs times each
alternate() { for _ in $(seq "$runs"); do echo "$1"; echo "$2"; done; }
count_of() { sqlite3 "$work/people.db" "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "| engine | WHERE | rows | engine's LIKE (ms) | ruraziz (ms) | ruraziz / engine |"
echo "|---|---|---|---|---|---|"
for c in "${cases[@]}"; do
    like_case "$c"
    like=$own call=$ours
    own="SELECT count(*) FROM people WHERE $like;"
    ext="SELECT count(*) FROM people WHERE $call;"
    # SQLite: loading the extension leaves SQLite's LIKE as it is, so both run
    # in one process, their rounds interleaved.
    times=$( (echo ".timer on"; alternate "$own" "$ext") | sqlite_times "${with_extension[@]}")
    theirs=$(awk 'NR % 2 == 1' <<< "$times" | median) ours=$(awk 'NR % 2 == 0' <<< "$times" | median)
    n=$(count_of "$own")
    [ "$n" = "$(sqlite3 -bail "$work/people.db" ".load '$build/ruraziz_sqlite'" "$ext")" ] \
        || { echo "SQLite: the two LIKEs disagree on $own" >&2; exit 1; }
    echo "| SQLite | \`$like\` | $n | $theirs | $ours | $(ratio "$ours" "$theirs") |"

    setup="SET max_parallel_workers_per_gather = 0;"
    theirs=$( (echo "$setup"; echo '\timing on'; repeat "$own") | psql_times | median)
    ours=$( (echo "$setup"; echo '\timing on'; repeat "$ext") | psql_times | median)
    [ "$("${psql[@]}" -Atq -d postgres -c "$own")" = "$("${psql[@]}" -Atq -d postgres -c "$ext")" ] \
        || { echo "PostgreSQL: the two LIKEs disagree on $own" >&2; exit 1; }
    echo "| PostgreSQL | \`$like\` | $n | $theirs | $ours | $(ratio "$ours" "$theirs") |"
done
