#!/usr/bin/env bash
# ruraziz_like(s, constant) over ROWS random texts in PostgreSQL, read
# through a btree index (the prefix range the planner support derives, the
# call as recheck) and by a sequential scan: checks that both plans give
# exactly the same rows for every pattern shape, and prints a Markdown
# table of medians. One process per query (max_parallel_workers_per_gather 0).
# usage: bench/pg_index_bench.sh BUILD_DIR [RUNS] [ROWS]
set -euo pipefail
runs=${2:-5}
rows=${3:-1000000}
. "$(dirname "$0")/pg_server.sh" "$1"

# Random texts over an alphabet with blanks, the wildcards and '#' as data,
# characters of two, three and four bytes and U+FFFD; mostly lower-case
# letters, so that prefixes select a few rows to a few thousand.
"${psql[@]}" -q -d postgres > /dev/null <<SQL
CREATE EXTENSION ruraziz;
SELECT setseed(0.23);
CREATE TABLE words (id int, s text COLLATE "C");
INSERT INTO words
SELECT id, (SELECT string_agg(CASE WHEN random() < 0.8 THEN chr(97 + floor(random() * 6)::int)
                                   ELSE (ARRAY[' ', '%', '_', '#', 'é', '€', '😀', '�'])[1 + floor(random() * 8)::int] END, '')
            FROM generate_series(1, 1 + (random() * 10)::int + (id % 2)))
FROM generate_series(1, $rows) id;
CREATE INDEX words_s ON words (s);
VACUUM ANALYZE words;
SQL

shapes=(
    "prefix|ruraziz_like(s, 'abc%')"
    "exact|ruraziz_like(s, 'abc')"
    "_ after the prefix|ruraziz_like(s, 'ab_d%')"
    "escaped % in the prefix|ruraziz_like(s, 'ab#%%', '#')"
    "empty prefix|ruraziz_like(s, '%abc')"
    "non-ASCII prefix|ruraziz_like(s, 'é€%')"
    "long prefix|ruraziz_like(s, 'abcab%')"
)
plan_settings() {
    if [ "$1" = index ]; then echo "SET enable_seqscan = off;"
    else echo "SET enable_indexscan = off; SET enable_indexonlyscan = off; SET enable_bitmapscan = off;"; fi
}
. "$src/bench/cli_timing.sh"        # median
session() { PGOPTIONS="-c max_parallel_workers_per_gather=0" "${psql[@]}" -q -d postgres -At "$@"; }
ms_of() {                                   # ms_of PLAN CONDITION: the median of RUNS
    { plan_settings "$1"; echo "\\timing on"
      for _ in $(seq "$runs"); do echo "SELECT count(*) FROM words WHERE $2;"; done; } \
        | session | awk '/^Time:/ {print $2}' | median
}
rows_of() {                                 # rows_of PLAN CONDITION: count and digest of the ids
    { plan_settings "$1"
      echo "SELECT count(*) || ' ' || md5(coalesce(string_agg(id::text, ',' ORDER BY id), '')) FROM words WHERE $2;"; } \
        | session
}

echo "| shape | WHERE | rows | index in the plan | sequential (ms) | index (ms) | speedup |"
echo "|---|---|---:|---|---:|---:|---:|"
failed=0
for c in "${shapes[@]}"; do
    shape=${c%%|*} condition=${c#*|}
    seq_rows=$(rows_of seq "$condition")
    index_rows=$(rows_of index "$condition")
    if [ "$seq_rows" != "$index_rows" ]; then
        echo "the two plans disagree on $condition: $seq_rows against $index_rows" >&2
        failed=1
    fi
    plan=$(session -c "EXPLAIN SELECT id FROM words WHERE $condition")
    if [[ $plan == *"Index Cond"* ]]; then used=yes; else used=no; fi
    seq=$(ms_of seq "$condition") index=$(ms_of index "$condition")
    echo "| $shape | \`$condition\` | ${seq_rows%% *} | $used | $seq | $index | $(awk -v a="$seq" -v b="$index" 'BEGIN {printf "%.0fx", a / b}') |"
done
exit $failed
