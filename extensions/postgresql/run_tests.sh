#!/usr/bin/env bash
# Runs each sql/NAME.sql through psql against a PostgreSQL server of its own
# and compares the whole output with expected/NAME.out.
#
# The server is the installed one, copied into a temporary directory with the
# extension added to its library and extension directories: the server finds
# those directories relative to its own executable, so CREATE EXTENSION works
# without writing to the system's directories or needing root. It listens on a
# Unix socket in that directory only, and runs as the calling user, or as
# `postgres` when called as root (the server refuses to run as root).
#
# usage: run_tests.sh PG_BINDIR EXTENSION_LIBRARY MODULE SOURCE_DIR RESULTS_DIR [NAME...]
set -euo pipefail
bindir=$1 library=$2 module=$3 src=$4 results=$5
shift 5
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for f in "$src"/sql/*.sql; do names+=("$(basename "$f" .sql)"); done
fi

work=$(mktemp -d)
started=""
cleanup() {
    [ -z "$started" ] || as_server "$server_bin/pg_ctl" -D "$work/data" -m immediate -w stop > /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
as_server() { "$@"; }
if [ "$(id -u)" = 0 ]; then
    as_server() { runuser -u postgres -- "$@"; }
fi

# The copied tree keeps the installed layout below $work, so that the paths
# the server computes from its executable's location land inside it.
sharedir=$("$bindir/pg_config" --sharedir)
pkglibdir=$("$bindir/pg_config" --pkglibdir)
server_bin=$work$bindir
mkdir -p "$server_bin" "$work$pkglibdir" "$work$sharedir/extension" "$work/socket" "$work/module"
cp "$bindir/postgres" "$bindir/initdb" "$bindir/pg_ctl" "$server_bin/"
link_entries() {                            # link_entries FROM TO [EXCEPT]
    for entry in "$1"/*; do
        [ "$(basename "$entry")" = "${3:-}" ] || ln -s "$entry" "$2/"
    done
}
link_entries "$pkglibdir" "$work$pkglibdir"
link_entries "$sharedir" "$work$sharedir" extension
link_entries "$sharedir/extension" "$work$sharedir/extension"
cp "$library" "$work$pkglibdir/"
cp "$src/ruraziz.control" "$src"/ruraziz--*.sql "$work$sharedir/extension/"
cp "$module" "$work/module/ruraziz.so"
chmod -R a+rX "$work"
[ "$(id -u)" != 0 ] || chown -R postgres "$work"

as_server "$server_bin/initdb" --no-sync -D "$work/data" -E UTF8 --locale=C -A trust -U postgres \
    > "$work/initdb.log" || { cat "$work/initdb.log"; exit 1; }
cat >> "$work/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$work/socket'
fsync = off
ruraziz.module_path = '$work/module/ruraziz.so'
CONF
as_server "$server_bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w start > /dev/null \
    || { cat "$work/server.log"; exit 1; }
started=yes

psql=("$bindir/psql" -X -h "$work/socket" -U postgres)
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
