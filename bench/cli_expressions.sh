#!/usr/bin/env bash
# ruraziz-host filter with one job on regular expressions, arithmetic and
# text functions, beside the sqlite3 shell on the same rows imported into a
# typed table, Miller (mlr) on the same file when it is installed, and
# DuckDB's read_csv on one thread when bench/duckdb/install.sh can install
# it (from the npm registry); each timed as a whole process writing to a
# file. Every peer must keep as many rows as the tool. Then the same with the
# rows only counted, the tool against sqlite3. Prints Markdown tables of
# medians in seconds.
# usage: bench/cli_expressions.sh BUILD_DIR [RUNS] [ROWS]   (default: 5 runs, 10M rows)
set -euo pipefail
build=$1
runs=${2:-5}
rows=${3:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/cli_timing.sh"

# name;ours;sqlite3's WHERE;Miller's filter;DuckDB's WHERE
cases=(
    "a regex, anchored;city ~ '^San';city REGEXP '^San';\$city =~ \"^San\";regexp_matches(city, '^San')"
    "a regex, alternatives;last ~ '(ith|ez)\$';last REGEXP '(ith|ez)\$';\$last =~ \"(ith|ez)\$\";regexp_matches(last, '(ith|ez)\$')"
    "addition;age + 1 > 61;age + 1 > 61;\$age + 1 > 61;age + 1 > 61"
    "three operators;age * 2 - id % 7 > 100;age * 2 - id % 7 > 100;\$age * 2 - \$id % 7 > 100;age * 2 - id % 7 > 100"
    "length();length(city) > 8;length(city) > 8;strlen(\$city) > 8;length(city) > 8"
    "substr();substr(last, 1, 2) = 'Sm';substr(last, 1, 2) = 'Sm';substr1(\$last, 1, 2) == \"Sm\";substr(last, 1, 2) = 'Sm'"
    "concatenation;city || last = 'SeattleSmith';city || last = 'SeattleSmith';\$city . \$last == \"SeattleSmith\";city || last = 'SeattleSmith'"
)
field() { cut -d';' -f"$2" <<< "$1"; }
has_miller=false
command -v mlr > /dev/null && has_miller=true
duckdb=$("$(dirname "$0")/duckdb/install.sh" 2> "$work/duckdb.err") || duckdb=""

csv="$work/people.csv"
"$build/bench/make_people" "$rows" > "$csv"
sqlite3 "$work/people.db" "CREATE TABLE people (id INTEGER, first TEXT, last TEXT, city TEXT, age INTEGER)" \
    ".import --csv --skip 1 $csv people"
duckdb_version=""
if [ -n "$duckdb" ] && node "$duckdb/query.mjs" "$csv" "id = 1" "$work/duckdb.csv" 2> "$work/duckdb.version"; then
    duckdb_version=", DuckDB $(cat "$work/duckdb.version") (one thread)"
elif [ -n "$duckdb" ]; then
    cp "$work/duckdb.version" "$work/duckdb.err"     # installed, but it does not run here
    duckdb=""
fi
echo "$rows rows, $runs runs each, one job; sqlite3 $(sqlite3 --version | cut -d' ' -f1)$($has_miller && echo ", Miller $(mlr --version | cut -d' ' -f2)")$duckdb_version"
[ -n "$duckdb" ] || echo "(no DuckDB: $(tail -1 "$work/duckdb.err"))"
echo
header="| query | rows kept | ruraziz-host | sqlite3 | ours / sqlite3's |"
rule="|---|---:|---:|---:|---:|"
if $has_miller; then header+=" Miller | ours / Miller's |"; rule+="---:|---:|"; fi
if [ -n "$duckdb" ]; then header+=" DuckDB | ours / DuckDB's |"; rule+="---:|---:|"; fi
echo "$header"
echo "$rule"
# kept_rows FILE HEADER_LINES: the rows in a peer's output
kept_rows() { echo $(($(wc -l < "$1") - $2)); }
for c in "${cases[@]}"; do
    : > "$work/ours"
    for _ in $(seq "$runs"); do seconds "$build/ruraziz-host" filter --jobs 1 --where "$(field "$c" 2)" "$csv" >> "$work/ours"; done
    kept=$(kept_rows "$work/out" 1)
    : > "$work/sqlite"
    for _ in $(seq "$runs"); do seconds sqlite3 -csv "$work/people.db" "SELECT * FROM people WHERE $(field "$c" 3)" >> "$work/sqlite"; done
    [ "$(kept_rows "$work/out" 0)" = "$kept" ] || { echo "sqlite3 kept $(kept_rows "$work/out" 0) rows for $(field "$c" 1), ours $kept" >&2; exit 1; }
    ours=$(median < "$work/ours") theirs=$(median < "$work/sqlite")
    shown=$(field "$c" 2)
    line="| $(field "$c" 1): \`${shown//|/\\|}\` | $kept | $ours | $theirs | $(ratio "$ours" "$theirs") |"
    if $has_miller; then
        : > "$work/miller"
        for _ in $(seq "$runs"); do seconds mlr --icsv --ocsv filter "$(field "$c" 4)" "$csv" >> "$work/miller"; done
        miller_kept=$(kept_rows "$work/out" 1)
        [ "$kept" = 0 ] && miller_kept=0        # Miller writes no header for no rows
        [ "$miller_kept" = "$kept" ] || { echo "Miller kept $miller_kept rows for $(field "$c" 1), ours $kept" >&2; exit 1; }
        miller=$(median < "$work/miller")
        line+=" $miller | $(ratio "$ours" "$miller") |"
    fi
    if [ -n "$duckdb" ]; then
        : > "$work/duckdb"
        for _ in $(seq "$runs"); do
            seconds node "$duckdb/query.mjs" "$csv" "$(field "$c" 5)" "$work/duckdb.csv" 2> /dev/null >> "$work/duckdb"
        done
        duckdb_kept=$(kept_rows "$work/duckdb.csv" 1)
        [ "$duckdb_kept" = "$kept" ] || { echo "DuckDB kept $duckdb_kept rows for $(field "$c" 1), ours $kept" >&2; exit 1; }
        theirs=$(median < "$work/duckdb")
        line+=" $theirs | $(ratio "$ours" "$theirs") |"
    fi
    echo "$line"
done

# The same conditions with the rows only counted: the tool's --count against
# sqlite3's count(*), neither writing a row.
echo
echo "Counted only (\`--count\`, \`SELECT count(*)\`):"
echo
echo "| query | rows | ruraziz-host | sqlite3 | ours / sqlite3's |"
echo "|---|---:|---:|---:|---:|"
for c in "${cases[@]}"; do
    : > "$work/ours"
    for _ in $(seq "$runs"); do seconds "$build/ruraziz-host" filter --jobs 1 --count --where "$(field "$c" 2)" "$csv" >> "$work/ours"; done
    counted=$(cat "$work/out")
    : > "$work/sqlite"
    for _ in $(seq "$runs"); do seconds sqlite3 "$work/people.db" "SELECT count(*) FROM people WHERE $(field "$c" 3)" >> "$work/sqlite"; done
    [ "$(cat "$work/out")" = "$counted" ] || { echo "sqlite3 counted $(cat "$work/out") rows for $(field "$c" 1), ours $counted" >&2; exit 1; }
    ours=$(median < "$work/ours") theirs=$(median < "$work/sqlite")
    shown=$(field "$c" 2)
    echo "| $(field "$c" 1): \`${shown//|/\\|}\` | $counted | $ours | $theirs | $(ratio "$ours" "$theirs") |"
done
