#!/usr/bin/env bash
# Runs each sql/NAME.sql through psql against a PostgreSQL server of its own
# (server.sh) and compares the whole output with expected/NAME.out.
# usage: run_tests.sh PG_BINDIR EXTENSION_LIBRARY MODULE SOURCE_DIR MODULE_FROM_LIBRARY RESULTS_DIR [NAME...]
set -euo pipefail
src=$4 results=$6
names=("${@:7}")
if [ ${#names[@]} -eq 0 ]; then
    for f in "$src"/sql/*.sql; do names+=("$(basename "$f" .sql)"); done
fi
. "$src/server.sh" "$1" "$2" "$3" "$src" "$5"

mkdir -p "$results"
failed=0
for name in "${names[@]}"; do
    # A database per script; as pg_regress does, echo every statement and
    # show errors in place.
    "${psql[@]}" -q -d postgres -c "CREATE DATABASE \"test_$name\""
    "${psql[@]}" -a -q -d "test_$name" < "$src/sql/$name.sql" > "$results/$name.out" 2>&1 || true
    "$src/../compare_output.sh" "$src/expected/$name.out" "$results/$name.out" || failed=1
done
if grep -E 'PANIC|server process .* was terminated' "$work/server.log"; then failed=1; fi
exit $failed
