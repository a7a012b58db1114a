#!/usr/bin/env bash
# Runs each sql/NAME.sql through the sqlite3 shell with the extension loaded
# and compares the whole output, errors in place, with expected/NAME.out.
# usage: run_scripts.sh SQLITE3 EXTENSION SOURCE_DIR RESULTS_DIR
set -euo pipefail
sqlite3=$1 extension=$2 src=$(cd "$3" && pwd) results=$4
mkdir -p "$results"
failed=0
for script in "$src"/sql/*.sql; do
    name=$(basename "$script" .sql)
    # Line-buffered, so that errors (stderr) stay beside the statements.
    # From the extension's directory, so that a script can load it again.
    (cd "$(dirname "$extension")" &&
        stdbuf -oL -eL "$sqlite3" -batch -cmd ".load ./$(basename "$extension")" :memory: \
        < "$script" > "$results/$name.out" 2>&1) || true
    "$src/../compare_output.sh" "$src/expected/$name.out" "$results/$name.out" || failed=1
done
exit $failed
