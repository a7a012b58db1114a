#!/usr/bin/env bash
# SELECT count(*) ... WHERE x LIKE p [ESCAPE e] against ruraziz_like(x, p [, e])
# over the same generated people in PostgreSQL, timed in interleaved rounds
# (the server's LIKE, then the extension's, RUNS times in one session, no
# parallel workers); prints a Markdown table of medians. The patterns are
# those engines_count.sh counts.
# usage: bench/pg_like_time.sh BUILD_DIR [RUNS] [ROWS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-11}
rows=${3:-1000000}
. "$(dirname "$0")/engines_data.sh"   # the server, $work, and the rows

cases=("city|San%" "first|a_c%" "last|%abc%" "last|%abc" "first|a#_c%|#")

echo "| WHERE | rows | server's LIKE (ms) | ruraziz (ms) | ruraziz / server |"
echo "|---|---|---:|---:|---:|"
for c in "${cases[@]}"; do
    like_case "$c"
    n=$("${psql[@]}" -Atq -d postgres -c "SELECT count(*) FROM people WHERE $own")
    [ "$n" = "$("${psql[@]}" -Atq -d postgres -c "SELECT count(*) FROM people WHERE $ours")" ] \
        || { echo "PostgreSQL: the two LIKEs disagree on $own" >&2; exit 1; }
    times=$( { echo "SET max_parallel_workers_per_gather = 0;"; echo '\timing on'
               for _ in $(seq "$runs"); do
                   echo "SELECT count(*) FROM people WHERE $own;"
                   echo "SELECT count(*) FROM people WHERE $ours;"
               done; } | "${psql[@]}" -q -d postgres | awk '/^Time:/ {print $2}')
    theirs=$(awk 'NR % 2 == 1' <<< "$times" | median)
    mine=$(awk 'NR % 2 == 0' <<< "$times" | median)
    echo "| \`$own\` | $n | $theirs | $mine | $(awk -v a="$mine" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}') |"
done
