#!/usr/bin/env bash
# Runs sql/NAME.sql through pg_regress against a server of the test's own
# (server.sh), each script in a database of its own that pg_regress makes
# afresh (test_NAME), as its installcheck mode does; the scripts create the
# extension themselves. Prints pg_regress's regression.diffs of a failure.
# usage: regress.sh PG_REGRESS PG_BINDIR EXTENSION_LIBRARY MODULE SOURCE_DIR MODULE_FROM_LIBRARY RESULTS_DIR [NAME...]
set -euo pipefail
pg_regress=$1 bindir=$2 src=$5 results=$7
names=("${@:8}")
if [ ${#names[@]} -eq 0 ]; then
    for f in "$src"/sql/*.sql; do names+=("$(basename "$f" .sql)"); done
fi
. "$src/server.sh" "$bindir" "$3" "$4" "$src" "$6"

# One pg_regress run per script: it runs a whole schedule in one database.
# Each run has an output directory of its own, since a run starts by
# removing the regression.diffs it finds there.
rm -rf "$results"
failed=0
for name in "${names[@]}"; do
    out=$results/$name
    mkdir -p "$out"
    "$pg_regress" --bindir="$bindir" --host="$work/socket" --user=postgres \
        --inputdir="$src" --outputdir="$out" --dbname="test_$name" "$name" \
        > "$out/pg_regress.log" 2>&1 && status=0 || status=$?
    grep '^test ' "$out/pg_regress.log" || cat "$out/pg_regress.log"
    if [ "$status" != 0 ]; then
        failed=1
        [ ! -f "$out/regression.diffs" ] || cat "$out/regression.diffs"
    fi
done
if grep -E 'PANIC|server process .* was terminated' "$work/server.log"; then failed=1; fi
exit $failed
