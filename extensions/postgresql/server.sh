# Sourced: starts a PostgreSQL server of its own for the extension's tests
# and benchmarks, and stops it when the calling script exits.
#
# The server is the installed one, copied into a temporary directory with the
# extension added to its library and extension directories: the server finds
# those directories relative to its own executable, so CREATE EXTENSION works
# without writing to the system's directories or needing root. It listens on a
# Unix socket in that directory only, and runs as the calling user, or as
# `postgres` when called as root (the server refuses to run as root).
#
# The module goes where an install puts it, MODULE_FROM_LIBRARY away from the
# extension's library, so the server finds it by its default setting.
#
# usage: . server.sh PG_BINDIR EXTENSION_LIBRARY MODULE SOURCE_DIR MODULE_FROM_LIBRARY
#        then "${psql[@]}" -d postgres ...
# More servers from the same copy: server_start NAME, each with its data,
# socket directory and log under $work/NAME; all stop when the script exits.
server_bindir=$1 server_library=$2 server_module=$3 server_src=$4 server_module_from_library=$5

work=$(mktemp -d)
server_started=()                 # the data directories of the servers started
server_stop() {
    local data
    for data in "${server_started[@]}"; do
        as_server "$work$server_bindir/pg_ctl" -D "$data" -m fast -w stop > /dev/null || true
    done
    rm -rf "$work"
}
trap server_stop EXIT
trap "exit 1" INT TERM HUP     # so that the EXIT trap stops the server
as_server() { "$@"; }
if [ "$(id -u)" = 0 ]; then
    as_server() { runuser -u postgres -- "$@"; }
fi

# The extension's own files are never linked: an installed copy of them
# (a package, an earlier install) stays out of the copied tree, so nothing
# written there can reach the system's files through a link.
server_own_names=(ruraziz_postgresql.so ruraziz.control 'ruraziz--*.sql')
link_entries() {                            # link_entries FROM TO [EXCEPT]
    local entry name own
    for entry in "$1"/*; do
        name=$(basename "$entry")
        [ "$name" != "${3:-}" ] || continue
        for own in "${server_own_names[@]}"; do
            # shellcheck disable=SC2053  # a glob on purpose
            [[ $name != $own ]] || continue 2
        done
        ln -s "$entry" "$2/"
    done
}

# Copies replace what is at the destination rather than write into it.
server_put() {                              # server_put FILE... DIRECTORY
    cp --remove-destination "$@"
}

# The copied tree keeps the installed layout below $work, so that the paths
# the server computes from its executable's location land inside it.
server_copy_tree() {
    local sharedir pkglibdir
    sharedir=$("$server_bindir/pg_config" --sharedir)
    pkglibdir=$("$server_bindir/pg_config" --pkglibdir)
    mkdir -p "$work$server_bindir" "$work$pkglibdir" "$work$sharedir/extension"
    cp "$server_bindir/postgres" "$server_bindir/initdb" "$server_bindir/pg_ctl" "$work$server_bindir/"
    link_entries "$pkglibdir" "$work$pkglibdir"
    link_entries "$sharedir" "$work$sharedir" extension
    link_entries "$sharedir/extension" "$work$sharedir/extension"
    server_put "$server_library" "$work$pkglibdir/"
    server_put "$server_src/ruraziz.control" "$server_src"/ruraziz--*.sql "$work$sharedir/extension/"
    local module=$work$pkglibdir/$server_module_from_library
    mkdir -p "$(dirname "$module")"
    server_put "$server_module" "$module"
    # The shared runtime the extension links, copied too: the server's user
    # may not be able to read the build tree its run path names.
    mkdir -p "$work/runtime"
    server_put "$(dirname "$server_library")"/libruraziz_runtime.so.? "$work/runtime/"
    chmod -R a+rX "$work"
    [ "$(id -u)" != 0 ] || chown -R postgres "$work"
}

server_start() {                            # server_start [NAME]
    local home=$work${1:+/$1}
    local data=$home/data socket=$home/socket log=$home/server.log
    mkdir -p "$socket"
    [ "$(id -u)" != 0 ] || chown postgres "$home" "$socket"
    as_server "$work$server_bindir/initdb" --no-sync -D "$data" -E UTF8 --locale=C -A trust -U postgres \
        > "$home/initdb.log" || { cat "$home/initdb.log"; return 1; }
    cat >> "$data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$socket'
fsync = off
CONF
    LD_LIBRARY_PATH="$work/runtime" as_server "$work$server_bindir/pg_ctl" -D "$data" -l "$log" -w start > /dev/null \
        || { cat "$log"; return 1; }
    server_started+=("$data")
}

server_copy_tree
server_start
psql=("$server_bindir/psql" -X -h "$work/socket" -U postgres)
