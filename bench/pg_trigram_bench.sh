#!/usr/bin/env bash
# ruraziz_like(h, constant) beside the server's own LIKE, and ruraziz_ilike
# beside its ILIKE, on ROWS texts (md5 digests) through one GIN trigram
# index (pg_trgm's gin_trgm_ops): the planner support gives the call the
# index condition h ~~ P' (h ~~* P'), the call rechecking each row. Checks that both count the same rows, and prints a
# Markdown table of medians of RUNS, one query at a time, in one process
# (max_parallel_workers_per_gather 0).
# usage: bench/pg_trigram_bench.sh BUILD_DIR [RUNS] [ROWS]
set -euo pipefail
runs=${2:-11}
rows=${3:-5000000}
. "$(dirname "$0")/pg_server.sh" "$1"

"${psql[@]}" -q -d postgres > /dev/null <<SQL
CREATE EXTENSION ruraziz;
CREATE EXTENSION pg_trgm;
CREATE TABLE hashes (id int, h text);
INSERT INTO hashes SELECT i, md5(i::text) FROM generate_series(1, $rows) i;
SET maintenance_work_mem = '1GB';
CREATE INDEX hashes_trigrams ON hashes USING gin (h gin_trgm_ops);
VACUUM ANALYZE hashes;
SQL

# WHERE of ours | WHERE of the server's LIKE, the same rows
cases=(
    "ruraziz_like(h, '%abc%')|h LIKE '%abc%'"
    "ruraziz_like(h, '%xyz%')|h LIKE '%xyz%'"
    "ruraziz_like(h, 'ab_d%')|h LIKE 'ab_d%'"
    "ruraziz_like(h, '%abc%12%')|h LIKE '%abc%12%'"
    "ruraziz_ilike(h, '%BCD%')|h ILIKE '%BCD%'"
    "ruraziz_ilike(h, '%XQZ%')|h ILIKE '%XQZ%'"
)
session() { PGOPTIONS="-c max_parallel_workers_per_gather=0" "${psql[@]}" -q -d postgres -At "$@"; }
median() { sort -n | awk '{v[NR] = $1} END {printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ms_of() {                                   # ms_of CONDITION: the median of RUNS, in ms
    { echo "\\timing on"
      for _ in $(seq "$runs"); do echo "SELECT count(*) FROM hashes WHERE $1;"; done; } \
        | session | awk '/^Time:/ {print $2}' | median
}
index_condition() {
    session -c "EXPLAIN (COSTS OFF) SELECT id FROM hashes WHERE $1" | sed -n 's/.*Index Cond: //p'
}

echo "| ours | rows | index condition | ms | the server's LIKE or ILIKE | rows | index condition | ms | ours / server's |"
echo "|---|---|---|---|---|---|---|---|---|"
failed=0
for c in "${cases[@]}"; do
    ours=${c%%|*} servers=${c#*|}
    ours_rows=$(session -c "SELECT count(*) FROM hashes WHERE $ours")
    servers_rows=$(session -c "SELECT count(*) FROM hashes WHERE $servers")
    if [ "$ours_rows" != "$servers_rows" ]; then
        echo "$ours counts $ours_rows rows, $servers $servers_rows" >&2
        failed=1
    fi
    ours_ms=$(ms_of "$ours") servers_ms=$(ms_of "$servers")
    echo "| \`$ours\` | $ours_rows | \`$(index_condition "$ours")\` | $ours_ms" \
         "| \`$servers\` | $servers_rows | \`$(index_condition "$servers")\` | $servers_ms |" \
         "$(awk -v a="$ours_ms" -v b="$servers_ms" 'BEGIN {printf "%.2f", a / b}') |"
done
exit $failed
