#!/usr/bin/env bash
# SELECT count(*) ... WHERE x LIKE p [ESCAPE e] over the same million rows in
# SQLite and PostgreSQL, each engine's own LIKE against the extension's
# ruraziz_like(x, p [, e]); prints a Markdown table of medians. In each
# engine the two run in one session, their rounds interleaved, so that a
# change in the machine's load falls on both; PostgreSQL runs one process
# per query (max_parallel_workers_per_gather 0), as SQLite does. The two
# answers are checked to agree before the timing.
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
# alternate A B: the two statements, one after the other, $runs times each
alternate() { for _ in $(seq "$runs"); do echo "$1"; echo "$2"; done; }
# interleaved_medians < TIMES: the median of the odd lines, then of the even ones
interleaved_medians() {
    local times
    times=$(cat)
    echo "$(awk 'NR % 2 == 1' <<< "$times" | median) $(awk 'NR % 2 == 0' <<< "$times" | median)"
}
count_of() { sqlite3 "$work/people.db" "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "| engine | WHERE | rows | engine's LIKE (ms) | ruraziz (ms) | ruraziz / engine |"
echo "|---|---|---:|---:|---:|---:|"
for c in "${cases[@]}"; do
    like_case "$c"
    like=$own call=$ours
    own="SELECT count(*) FROM people WHERE $like;"
    ext="SELECT count(*) FROM people WHERE $call;"
    # SQLite: loading the extension leaves SQLite's LIKE as it is, so both run
    # in one process, their rounds interleaved.
    medians=$( (echo ".timer on"; alternate "$own" "$ext") | sqlite_times "${with_extension[@]}" | interleaved_medians)
    read -r theirs ours <<< "$medians"
    n=$(count_of "$own")
    [ "$n" = "$(sqlite3 -bail "$work/people.db" ".load '$build/ruraziz_sqlite'" "$ext")" ] \
        || { echo "SQLite: the two LIKEs disagree on $own" >&2; exit 1; }
    echo "| SQLite | \`$like\` | $n | $theirs | $ours | $(ratio "$ours" "$theirs") |"

    [ "$("${psql[@]}" -Atq -d postgres -c "$own")" = "$("${psql[@]}" -Atq -d postgres -c "$ext")" ] \
        || { echo "PostgreSQL: the two LIKEs disagree on $own" >&2; exit 1; }
    medians=$( (echo "SET max_parallel_workers_per_gather = 0;"; echo '\timing on'; alternate "$own" "$ext") |
        psql_times | interleaved_medians)
    read -r theirs ours <<< "$medians"
    echo "| PostgreSQL | \`$like\` | $n | $theirs | $ours | $(ratio "$ours" "$theirs") |"
done
