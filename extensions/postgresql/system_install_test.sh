#!/usr/bin/env bash
# With the extension installed in the server's own directories (a package,
# an earlier `cmake --install`), the tests' private server must leave those
# files exactly as they were.
#
# Puts a copy of each extension file, marked so that it differs from the
# build's, where the server looks (unless one is already there), runs the
# suite's server script with a CREATE EXTENSION and a call, and compares
# every installed file with what it was before. Removes what it put there.
# Needs write access to those directories: exits 77 (skipped) without it.
#
# usage: system_install_test.sh PG_BINDIR EXTENSION_LIBRARY MODULE SOURCE_DIR MODULE_FROM_LIBRARY
set -euo pipefail
bindir=$1 library=$2 module=$3 src=$4 module_from_library=$5
pkglibdir=$("$bindir/pg_config" --pkglibdir)
extdir=$("$bindir/pg_config" --sharedir)/extension

if [ ! -w "$pkglibdir" ] || [ ! -w "$extdir" ]; then
    echo "skipped: $pkglibdir and $extdir are not writable here"
    exit 77
fi

# One run at a time on this machine: two runs would remove each other's files.
exec 9> /tmp/ruraziz-postgresql-system-install.lock
flock 9

placed=()
remove_placed() { [ ${#placed[@]} -eq 0 ] || rm -f "${placed[@]}"; }
trap remove_placed EXIT
trap "exit 1" INT TERM HUP

place() {                                   # place SOURCE DESTINATION MARK
    if [ -e "$2" ]; then
        echo "already installed, left as it is: $2"
        return
    fi
    placed+=("$2")
    { cat "$1"; printf '%s\n' "$3"; } > "$2"
    chmod 644 "$2"
}
place "$library" "$pkglibdir/ruraziz_postgresql.so" ''
place "$src/ruraziz.control" "$extdir/ruraziz.control" '# the installed copy'
for script in "$src"/ruraziz--*.sql; do
    place "$script" "$extdir/$(basename "$script")" '-- the installed copy'
done

installed=("$pkglibdir/ruraziz_postgresql.so" "$extdir/ruraziz.control" "$extdir"/ruraziz--*.sql)
state() { stat -c '%n %i %s %Y' "${installed[@]}"; sha256sum "${installed[@]}"; }
before=$(state)

# The server script in a process of its own, as the tests run it; it stops
# its server when that process exits.
answer=$(bash -c '
    set -euo pipefail
    . "$4/server.sh" "$1" "$2" "$3" "$4" "$5"
    "${psql[@]}" -d postgres -At -c "CREATE EXTENSION ruraziz" \
        -c "SELECT ruraziz_like('"'"'abc  '"'"', '"'"'a%c'"'"')"
' server "$bindir" "$library" "$module" "$src" "$module_from_library")
after=$(state)

failed=0
if [ "$answer" != $'CREATE EXTENSION\nt' ]; then
    echo "FAIL: the private server answered: $answer"
    failed=1
fi
if [ "$before" != "$after" ]; then
    echo "FAIL: the installed files changed"
    diff <(echo "$before") <(echo "$after") || true
    failed=1
fi
[ $failed = 1 ] || echo "ok   the installed files are unchanged"
exit $failed
