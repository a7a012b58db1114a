#!/usr/bin/env bash
# Instructions per row of SELECT count(*) ... WHERE x LIKE p, each engine's
# own LIKE against the extension's (and sounds-like against the engine's
# own soundex comparison), counted by callgrind: in the sqlite3
# shell over everything sqlite3_step runs, in PostgreSQL's single-user
# backend over everything the executor runs (no parallel workers). The
# extension's columns say where its instructions go, by object file: the
# module, and the extension with the shared runtime it links (and the dynamic
# loader's thread-local lookups it makes). SQLite's own LIKE runs with
# PRAGMA case_sensitive_like = ON, the module's case rule. Prints a
# Markdown table.
# usage: bench/engines_count.sh BUILD_DIR [ROWS [ENGINE]]
#        ENGINE: SQLite or PostgreSQL to count that engine alone
set -euo pipefail
build=$(cd "$1" && pwd)
rows=${2:-200000}
only=${3:-}
. "$(dirname "$0")/engines_data.sh"   # the server, $work, and the same rows in both engines
# PostgreSQL's own soundex, for the sounds-like row.
"${psql[@]}" -q -d postgres -c "CREATE EXTENSION IF NOT EXISTS fuzzystrmatch"
# The single-user backend needs the server stopped.
as_server "$work$bindir/pg_ctl" -D "$work/data" -m fast -w stop > /dev/null
server_started=()
mkdir -p "$work/counts"
chmod a+rwx "$work/counts"

# column|pattern[|escape]: a prefix, "_" after one, a contained text, a
# suffix, an escaped "_", and a "_" in front; then sounds-like, against
# each engine's own soundex comparison (PostgreSQL's from fuzzystrmatch).
cases=("city|San%" "first|a_c%" "last|%mit%" "last|%abc%" "last|%t" "last|%abc" "first|a#_c%|#" "first|_r%")
sounds_name=Smith

# sqlite_count OUT_NAME QUERY [sqlite3 args...]: callgrind output of one query
sqlite_count() {
    local out=$1 query=$2
    shift 2
    valgrind --tool=callgrind --toggle-collect=sqlite3_step --callgrind-out-file="$work/counts/$out" \
        sqlite3 -bail "$@" "$work/people.db" "$query" > /dev/null 2> "$work/valgrind.txt" ||
        { cat "$work/valgrind.txt" >&2; exit 1; }
}
# postgresql_count OUT_NAME QUERY
postgresql_count() {
    echo "SET max_parallel_workers_per_gather = 0; $2" |
        as_server valgrind --tool=callgrind --toggle-collect=standard_ExecutorRun \
            --callgrind-out-file="$work/counts/$1" "$work$bindir/postgres" --single -D "$work/data" \
            postgres > "$work/counts/$1.txt" 2> "$work/valgrind.txt" ||
        { cat "$work/valgrind.txt" "$work/counts/$1.txt" >&2; exit 1; }
}
total() { callgrind_annotate "$work/counts/$1" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'; }
# instructions per row spent in the object files whose names match $2
in_objects() {
    callgrind_annotate --threshold=100 "$work/counts/$1" |
        awk -v m="$2" -v n="$rows" '$0 ~ m && $1 ~ /^[0-9,]+$/ {gsub(",", "", $1); s += $1}
                                    END {printf "%.0f", s / n}'
}
per_row() { awk -v a="$1" -v n="$rows" 'BEGIN {printf "%.0f", a / n}'; }

# row ENGINE WHERE EXTENSION_OBJECT: one line of the table from ENGINE-own
# and ENGINE-ours
row() {
    local theirs ours
    theirs=$(per_row "$(total "$1-own")") ours=$(per_row "$(total "$1-ours")")
    echo "| $1 | \`$2\` | $theirs | $ours |" \
         "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}') |" \
         "$(in_objects "$1-ours" '/ruraziz\.so\]') | $(in_objects "$1-ours" "$3") |"
}

echo "| engine | WHERE | the engine's own (instr/row) | ruraziz (instr/row) | ratio | in ruraziz.so | in the extension, runtime and TLS lookups |"
echo "|---|---|---:|---:|---:|---:|---:|"
# compare OWN SQLITE_OURS POSTGRESQL_OURS: the two rows of one WHERE
compare() {
    local own=$1
    if [ "$only" != PostgreSQL ]; then
        # SQLite's LIKE with the pragma's case rule, which is the module's.
        local own_case=()
        [[ $own != *soundex* ]] && own_case=(-cmd "PRAGMA case_sensitive_like = ON")
        sqlite_count SQLite-own "SELECT count(*) FROM people WHERE $own;" "${own_case[@]}"
        sqlite_count SQLite-ours "SELECT count(*) FROM people WHERE $2;" "${with_extension[@]}"
        row SQLite "$own" '(ruraziz_sqlite\.so|libruraziz_runtime\.so[.0-9]*|ld-linux[-a-z0-9_]*\.so\.2)\]'
    fi
    if [ "$only" != SQLite ]; then
        postgresql_count PostgreSQL-own "SELECT count(*) FROM people WHERE $own;"
        postgresql_count PostgreSQL-ours "SELECT count(*) FROM people WHERE $3;"
        grep -q "count = \"$(grep -o 'count = "[0-9]*"' "$work/counts/PostgreSQL-own.txt" | grep -o '[0-9]*')\"" \
            "$work/counts/PostgreSQL-ours.txt" || { echo "PostgreSQL: the two disagree on $own" >&2; exit 1; }
        row PostgreSQL "$own" '(ruraziz_postgresql\.so|libruraziz_runtime\.so[.0-9]*|ld-linux[-a-z0-9_]*\.so\.2)\]'
    fi
}
for c in "${cases[@]}"; do
    like_case "$c"
    compare "$own" "$ours" "$ours"
done
compare "soundex(last) = soundex('$sounds_name')" "sounds_like(last, '$sounds_name')" "last =* '$sounds_name'"
