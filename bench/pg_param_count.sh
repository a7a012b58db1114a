#!/usr/bin/env bash
# Instructions per row when the pattern (and escape) are parameters of a
# prepared statement run with its generic plan, so that each row brings
# them again: the server's LIKE against ruraziz_like, counted by callgrind
# in the single-user backend over everything the executor runs, as
# engines_count.sh counts constants. Prints a Markdown table.
# usage: bench/pg_param_count.sh BUILD_DIR [ROWS]
set -euo pipefail
build=$(cd "$1" && pwd)
rows=${2:-100000}
. "$(dirname "$0")/engines_data.sh"   # the server, $work, and the rows
# The single-user backend needs the server stopped.
as_server "$work$bindir/pg_ctl" -D "$work/data" -m fast -w stop > /dev/null
server_started=()
mkdir -p "$work/counts"
chmod a+rwx "$work/counts"

# count NAME PREPARED_QUERY EXECUTE_ARGUMENTS: instructions per row, and the answer in $work/counts/NAME.txt
count() {
    printf 'SET max_parallel_workers_per_gather = 0; SET plan_cache_mode = force_generic_plan; PREPARE q AS %s; EXECUTE q(%s);\n' "$2" "$3" |
        as_server valgrind --tool=callgrind --toggle-collect=standard_ExecutorRun \
            --callgrind-out-file="$work/counts/$1" "$work$bindir/postgres" --single -D "$work/data" \
            postgres > "$work/counts/$1.txt" 2> "$work/valgrind.txt" ||
        { cat "$work/valgrind.txt" "$work/counts/$1.txt" >&2; exit 1; }
    callgrind_annotate "$work/counts/$1" |
        awk -v n="$rows" '/PROGRAM TOTALS/ {gsub(",", "", $1); printf "%.0f", $1 / n}'
}
answer() { grep -o 'count = "[0-9]*"' "$work/counts/$1.txt"; }

echo "| WHERE | server's LIKE (instr/row) | ruraziz (instr/row) | ratio |"
echo "|---|---:|---:|---:|"
# column|pattern[|escape]
for c in "city|San%" "first|a_c%" "first|a#_c%|#"; do
    IFS='|' read -r column pattern escape <<< "$c"
    if [ -n "$escape" ]; then
        own="$column LIKE \$1 ESCAPE \$2" ours="ruraziz_like($column, \$1, \$2)" values="'$pattern', '$escape'"
    else
        own="$column LIKE \$1" ours="ruraziz_like($column, \$1)" values="'$pattern'"
    fi
    theirs=$(count own "SELECT count(*) FROM people WHERE $own" "$values")
    mine=$(count ours "SELECT count(*) FROM people WHERE $ours" "$values")
    [ "$(answer own)" = "$(answer ours)" ] || { echo "PostgreSQL: the two LIKEs disagree on $own" >&2; exit 1; }
    echo "| \`$own\` ($values) | $theirs | $mine | $(awk -v a="$mine" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}') |"
done
