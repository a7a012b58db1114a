#!/usr/bin/env bash
# A table partitioned over two further servers by postgres_fdw, with the
# extension on every server and named in each foreign server's
# `extensions` option: a WHERE clause with ruraziz_like or =* must be sent
# to the shards (it shows in the Remote SQL of EXPLAIN VERBOSE) and give
# the rows of a local copy of the same table. Three servers of the test's
# own, Unix sockets only; all stop when the script exits, however it exits.
#
# usage: shard_test.sh PG_BINDIR EXTENSION_LIBRARY MODULE SOURCE_DIR MODULE_FROM_LIBRARY SAMPLE_CSV
set -euo pipefail
src=$4 sample=$6
. "$src/server.sh" "$1" "$2" "$3" "$src" "$5"     # the coordinator
server_start shard1
server_start shard2

coordinator() { "${psql[@]}" -X -q -v ON_ERROR_STOP=1 -d postgres "$@"; }
shard() { "$server_bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$work/$1/socket" -U postgres -d postgres "${@:2}"; }

columns="id int, name text, last text, city text, age int, score numeric"
for s in shard1 shard2; do
    shard $s -c "CREATE EXTENSION ruraziz" -c "CREATE TABLE people ($columns)"
done
# The sample ten times over (ids apart), split by hash of id between the
# shards, and the same rows in a local table.
coordinator <<SQL
CREATE EXTENSION ruraziz;
CREATE EXTENSION postgres_fdw;
CREATE SERVER shard1 FOREIGN DATA WRAPPER postgres_fdw
    OPTIONS (host '$work/shard1/socket', dbname 'postgres', extensions 'ruraziz');
CREATE SERVER shard2 FOREIGN DATA WRAPPER postgres_fdw
    OPTIONS (host '$work/shard2/socket', dbname 'postgres', extensions 'ruraziz');
CREATE USER MAPPING FOR postgres SERVER shard1 OPTIONS (user 'postgres');
CREATE USER MAPPING FOR postgres SERVER shard2 OPTIONS (user 'postgres');
CREATE TABLE people ($columns) PARTITION BY HASH (id);
CREATE FOREIGN TABLE people_1 PARTITION OF people FOR VALUES WITH (MODULUS 2, REMAINDER 0)
    SERVER shard1 OPTIONS (table_name 'people');
CREATE FOREIGN TABLE people_2 PARTITION OF people FOR VALUES WITH (MODULUS 2, REMAINDER 1)
    SERVER shard2 OPTIONS (table_name 'people');
CREATE TABLE sample ($columns);
\\copy sample FROM '$sample' CSV HEADER
CREATE TABLE people_local AS
    SELECT id + 1000 * copy AS id, name, last, city, age, score
    FROM sample, generate_series(0, 9) copy;
INSERT INTO people SELECT * FROM people_local;
SQL

failed=0
check() {                                   # check WHAT ACTUAL EXPECTED
    if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: $2, not $3"; failed=1; fi
}
check "rows on the first shard" "$(shard shard1 -At -c 'SELECT count(*) > 0 FROM people')" t
check "rows on the second shard" "$(shard shard2 -At -c 'SELECT count(*) > 0 FROM people')" t

conditions=(
    "ruraziz_like(city, 'San%')"
    "ruraziz_like(name, '%a_ S%')"
    "ruraziz_like(city || '_x', 'S%#_x', '#')"
    "last =* 'Smith'"
    "last =* 'Smith' AND ruraziz_like(city, 'S%')"
)
for condition in "${conditions[@]}"; do
    plan=$(coordinator -At -c "EXPLAIN (VERBOSE, COSTS OFF) SELECT id FROM people WHERE $condition")
    remote=$(grep -c "Remote SQL: .* WHERE .*\(ruraziz_like\|=\*\)" <<< "$plan" || true)
    check "$condition: sent to both shards" "$remote" 2
    local_filter=$(grep -c "^ *Filter:" <<< "$plan" || true)
    check "$condition: no filter left on the coordinator" "$local_filter" 0
    answer=$(coordinator -At -c "SELECT count(*), md5(string_agg(id::text, ',' ORDER BY id)) FROM people WHERE $condition")
    expected=$(coordinator -At -c "SELECT count(*), md5(string_agg(id::text, ',' ORDER BY id)) FROM people_local WHERE $condition")
    check "$condition: the local copy's rows ($expected)" "$answer" "$expected"
    [ "${expected%%|*}" != 0 ] || { echo "FAIL $condition: selects no row, so shows nothing"; failed=1; }
done
# An escape error raised on a shard reaches the coordinator's client.
error=$(coordinator -At -c "SELECT count(*) FROM people WHERE ruraziz_like(city, 'S#a%', '#')" 2>&1 || true)
check "a shard's escape error" "$(grep -c 'escape character must be followed by itself' <<< "$error" || true)" 1
exit $failed
