#!/usr/bin/env bash
# Installs the DuckDB peer of the benchmarks (the versions and checksums of
# package-lock.json, from the npm registry) into a cache folder outside the
# tree, once; prints that folder. Fails when npm is missing or the registry
# does not answer, and the benchmarks then go on without DuckDB.
# usage: bench/duckdb/install.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
place=${XDG_CACHE_HOME:-$HOME/.cache}/ruraziz-bench/duckdb
command -v npm > /dev/null || { echo "npm not found" >&2; exit 1; }
if ! cmp -s "$here/package-lock.json" "$place/package-lock.json" || [ ! -d "$place/node_modules/@duckdb/node-api" ]; then
    mkdir -p "$place"
    cp "$here/package.json" "$here/package-lock.json" "$place/"
    (cd "$place" && timeout 300 npm ci --no-audit --no-fund --loglevel=error > /dev/null)
fi
cp "$here/query.mjs" "$place/"
echo "$place"
