#!/usr/bin/env bash
# ruraziz_ilike in SQLite and in PostgreSQL against ruraziz-host's ILIKE:
# every subject below against every pattern (the cases of the tool's own
# ILIKE tests, and the foldings where a simple lower-casing goes wrong),
# under each escape, as ILIKE and as NOT ILIKE. The three must keep the same
# rows, or all three refuse the escape; a NULL (an empty field to the tool)
# is kept by neither form.
# usage: ilike_cross_test.sh TOOL SQLITE3 SQLITE_EXTENSION PG_BINDIR PG_EXTENSION MODULE PG_SOURCE_DIR MODULE_FROM_LIBRARY
set -euo pipefail
tool=$1 sqlite3=$2 sqlite_extension=$3
. "$7/server.sh" "$4" "$5" "$6" "$7" "$8"

subjects=(
    'Nuñez' 'NUNEZ' 'Nuñez' 'Smith' '' 'Σίσυφος' 'ΣΊΣΥΦΟΣ' 'São Paulo' 'sao paulo'
    'Straße' 'STRASSE' 'Straße  ' 'Zürich' 'ZURICH' 'A%1' 'a_2' '100%' 'x' 'Elodie'
    'eLODIE' 'Élodie' 'ΐ' 'ΐ' 'K' 'k' 'ﬃ' 'FFI' 'İstanbul' 'ǅ' '日本語' 'a#b'
)
patterns=(
    'nu%' 'NU_EZ' 'strasse' 'STRAßE' '%ß%' 'σίσυφοσ' 'σίσυφος' 'Σ%Σ' '100#%' 'A#_2' 'a##b'
    'sao%' '_' '__' 'ffi' '%ﬁ' 'k' 'ΐ' 'i̇stanbul' 'ǆ' '日本%' 'elodie' '%O%' ''
)
escapes=(none '#' '!' 'ß' '' '##')

cases=$work/cases.csv
{
    echo id,subject,pattern
    id=0
    for s in "${subjects[@]}"; do
        for p in "${patterns[@]}"; do
            id=$((id + 1))
            echo "$id,$s,$p"
        done
    done
} > "$cases"
chmod a+r "$cases"

one_line() { grep . | paste -sd ' ' || true; }
# The ids kept, on one line, or "error".
by_tool() {                                 # by_tool NOT ESCAPE_CLAUSE
    local out
    out=$("$tool" filter --columns id --where "subject $1ilike pattern$2" "$cases" 2> /dev/null) || { echo error; return; }
    tail -n +2 <<< "$out" | one_line
}
sql_of() {                                  # sql_of NOT ESCAPE_ARGUMENT
    echo "SELECT id FROM cases WHERE $1ruraziz_ilike(subject, pattern$2) ORDER BY CAST(id AS integer);"
}
by_sqlite_query() {
    local out
    out=$("$sqlite3" -bail :memory: ".load '$sqlite_extension'" \
        ".import --csv '$cases' cases" \
        "UPDATE cases SET subject = NULLIF(subject, ''), pattern = NULLIF(pattern, '')" \
        "$1" 2> /dev/null) || { echo error; return; }
    one_line <<< "$out"
}
by_sqlite() { by_sqlite_query "$(sql_of "$1" "$2")"; }
"${psql[@]}" -q -v ON_ERROR_STOP=1 -d postgres \
    -c "CREATE EXTENSION ruraziz" -c "CREATE TABLE cases (id int, subject text, pattern text)" \
    -c "\\copy cases FROM '$cases' CSV HEADER"
by_postgresql_query() {
    local out
    out=$("${psql[@]}" -At -v ON_ERROR_STOP=1 -d postgres -c "$1" 2> /dev/null) || { echo error; return; }
    one_line <<< "$out"
}
by_postgresql() { by_postgresql_query "$(sql_of "$1" "$2")"; }

failed=0 checked=0
for escape in "${escapes[@]}"; do
    if [ "$escape" = none ]; then tool_escape='' sql_escape=''
    else tool_escape=" escape '$escape'" sql_escape=", '$escape'"; fi
    for negation in '' 'not '; do
        what="subject ${negation}ilike pattern${tool_escape}"
        tool_rows=$(by_tool "$negation" "$tool_escape")
        sqlite_rows=$(by_sqlite "${negation:+NOT }" "$sql_escape")
        pg_rows=$(by_postgresql "${negation:+NOT }" "$sql_escape")
        checked=$((checked + 1))
        if [ "$tool_rows" != "$sqlite_rows" ] || [ "$tool_rows" != "$pg_rows" ]; then
            echo "FAIL $what: the tool keeps [$tool_rows], SQLite [$sqlite_rows], PostgreSQL [$pg_rows]"
            failed=1
        elif [ "$tool_rows" = "" ]; then
            echo "FAIL $what: no row kept, which tests nothing"
            failed=1
        elif [ "$tool_rows" = error ]; then
            echo "ok   $what: refused by all three"
        else
            echo "ok   $what: the same $(wc -w <<< "$tool_rows" | tr -d ' ') rows kept by all three"
        fi
    done
done
# Each pattern as a constant too, which the tool folds once and each
# extension once per call site.
for p in "${patterns[@]}"; do
    [ -n "$p" ] || continue                 # to the tool, an empty constant is no pattern
    what="subject ilike '$p'"
    tool_rows=$("$tool" filter --columns id --where "subject ilike '$p'" "$cases" 2>&1 | tail -n +2 | one_line)
    sql="SELECT id FROM cases WHERE ruraziz_ilike(subject, '$p') ORDER BY CAST(id AS integer);"
    sqlite_rows=$(by_sqlite_query "$sql")
    pg_rows=$(by_postgresql_query "$sql")
    checked=$((checked + 1))
    if [ "$tool_rows" != "$sqlite_rows" ] || [ "$tool_rows" != "$pg_rows" ]; then
        echo "FAIL $what: the tool keeps [$tool_rows], SQLite [$sqlite_rows], PostgreSQL [$pg_rows]"
        failed=1
    fi
done
echo "$checked cases run"
[ $checked -gt 0 ] || failed=1
exit $failed
