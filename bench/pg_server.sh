# shellcheck shell=bash
# Sourced by the PostgreSQL benchmarks, with the build directory as $1:
# starts a server of their own with that build's extension and module
# (extensions/postgresql/server.sh), stopped when the script exits; sets
# build and src (the source tree) and, from server.sh, psql.
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bindir=$(pg_config --bindir 2>/dev/null || echo /usr/lib/postgresql/15/bin)
. "$src/extensions/postgresql/server.sh" "$bindir" "$build/ruraziz_postgresql.so" "$build/ruraziz.so" \
    "$src/extensions/postgresql" "$(sed -n "s/^RURAZIZ_MODULE_FROM_LIBRARY:INTERNAL=//p" "$build/CMakeCache.txt")"
