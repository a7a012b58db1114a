#!/usr/bin/env bash
# ruraziz-host filter against the sqlite3 shell on random conditions over
# the same rows (imported into a typed table), where the two documents'
# rules agree: whole-number and quarter arithmetic (+ - * % by a constant,
# unary minus, abs, round), comparisons of numbers with numbers and of
# texts with texts, the text functions on text columns, LIKE on texts
# without blanks (the tool ignores a subject's trailing blanks) with
# SQLite's case-sensitive LIKE, the regular expressions both dialects
# read alike, BETWEEN, IN, AND, OR and NOT. No field is empty, since the
# tool reads an empty field as NULL and SQLite's import as ''. Every
# condition must keep the same rows in both; and in DuckDB (read_csv, its
# regexp_matches for ~) when the folder bench/duckdb/install.sh printed is
# given, which the suite does not do: it would need the npm registry.
# usage: peer_agreement_test.sh TOOL SQLITE3 [CONDITIONS [DUCKDB_FOLDER]]
set -euo pipefail
tool=$1 sqlite=$2 count=${3:-400} duckdb=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The rows: a whole number, a quarter (exact in SQLite's floating point
# too), a text of pieces (blanks at either end now and then, a character
# of two bytes) and a text without blanks that holds LIKE's wildcards.
awk 'BEGIN {
    srand(29)
    split("a,b,c,ab,ba,Sm,ith,ez,x,Y,\303\251", piece, ",")
    split("a,b,c,A,B,%,_", mark, ",")
    print "id,a,b,s,t"
    for (id = 1; id <= 200; id++) {
        s = ""
        for (k = 1 + int(rand() * 4); k > 0; k--) s = s piece[1 + int(rand() * 11)]
        if (rand() < 0.15) s = " " s
        if (rand() < 0.15) s = s "  "
        t = ""
        for (k = 1 + int(rand() * 3); k > 0; k--) t = t mark[1 + int(rand() * 7)]
        printf "%d,%d,%s,\"%s\",\"%s\"\n", id, int(rand() * 81) - 40, (int(rand() * 161) - 80) / 4, s, t
    }
}' > "$work/rows.csv"
"$sqlite" "$work/rows.db" "CREATE TABLE rows (id INTEGER, a INTEGER, b REAL, s TEXT, t TEXT)" \
    ".import --csv --skip 1 '$work/rows.csv' rows"

# A tool built without RE2 says so for ~; the rest is compared all the same.
regex=1
if ! "$tool" filter --where "s ~ 'a'" "$work/rows.csv" > /dev/null 2> "$work/probe.err"; then
    grep -q libre2-dev "$work/probe.err" || { cat "$work/probe.err" >&2; exit 1; }
    echo "ruraziz-host was built without regular expressions: no condition uses ~"
    regex=0
fi

# The conditions, fully parenthesized (the two differ in the precedence of
# ||), in the tool's syntax; SQLite's differs only in REGEXP for ~.
awk -v count="$count" -v with_regex="$regex" '
function pick(list,    n, items) { n = split(list, items, ";"); return items[1 + int(rand() * n)] }
function number(depth,    r) {
    r = rand()
    if (depth <= 0 || r < 0.3) return pick("a;b;id;a;b;" int(rand() * 10))
    if (r < 0.42) return "(" number(depth - 1) " + " number(depth - 1) ")"
    if (r < 0.54) return "(" number(depth - 1) " - " number(depth - 1) ")"
    if (r < 0.64) return "(" number(depth - 1) " * " number(depth - 1) ")"
    if (r < 0.72) return "abs(" number(depth - 1) ")"
    if (r < 0.78) return "(-" number(depth - 1) ")"
    if (r < 0.84) return "round(" number(depth - 1) ")"
    if (r < 0.90) return "(" pick("a;id") " % " (1 + int(rand() * 9)) ")"
    return "length(" text(depth - 1) ")"
}
function text(depth,    r) {
    r = rand()
    if (depth <= 0 || r < 0.35) return pick("s;t;s;" "\047" pick("ab;Sm;x;ba;c;\303\251") "\047")
    if (r < 0.45) return pick("trim;ltrim;rtrim") "(" text(depth - 1) ")"
    if (r < 0.60) return "substr(" text(depth - 1) ", " int(rand() * 5) ")"
    if (r < 0.75) return "substr(" text(depth - 1) ", " int(rand() * 5) ", " int(rand() * 4) ")"
    if (r < 0.90) return "(" text(depth - 1) " || " text(depth - 1) ")"
    return "coalesce(" text(depth - 1) ", " text(depth - 1) ")"
}
function regex(    n, out) {
    out = rand() < 0.3 ? "^" : ""
    for (n = 1 + int(rand() * 3); n > 0; n--)
        out = out pick("a;b;c;S;m;i;t;h;e;z;x;Y;.;[ab];[^a ];a*;b+;c?;(ab|ba);(ith|ez);\303\251")
    return out (rand() < 0.3 ? "$" : "")
}
function like_subject() { return pick("t;t;(t || t);substr(t, 2)") }
# One comparison, match or range test.
function test(    r) {
    r = rand()
    if (r < 0.30) return "(" number(2) " " pick("=;<>;<;>;<=;>=;!=") " " number(2) ")"
    if (r < 0.50) return "(" text(2) " " pick("=;<>;<;>;<=;>=") " " text(2) ")"
    if (r < 0.60) return "(" like_subject() pick(" LIKE ; NOT LIKE ") "\047" pick("%;a%;_;%b%;a_%;%_;A%") "\047" ")"
    if (r < 0.65) return "(" like_subject() " LIKE \047%\\%%\047 ESCAPE \047\\\047)"
    if (r < 0.85 && with_regex) return "(" pick("s;t;trim(s);(s || t)") pick(" ~ ; !~ ") "\047" regex() "\047" ")"
    if (r < 0.93) return "(" number(1) " BETWEEN " number(1) " AND " number(1) ")"
    return "(" text(1) " IN (\047ab\047, \047x\047, \047Sm\047))"
}
# Whether a test reads a column: the tool refuses one of constants only.
function reads_column(c,    bare) {
    bare = c
    gsub(/\047[^\047]*\047/, "", bare)
    return bare ~ /(^|[^a-z_])(s|t|a|b|id)([^a-z_(]|$)/
}
function condition(depth,    r, c) {
    r = rand()
    if (depth <= 0 || r < 0.45) {
        do c = test(); while (!reads_column(c))
        return c
    }
    if (r < 0.65) return "(" condition(depth - 1) " AND " condition(depth - 1) ")"
    if (r < 0.85) return "(" condition(depth - 1) " OR " condition(depth - 1) ")"
    return "(NOT " condition(depth - 1) ")"
}
BEGIN { srand(2027); for (i = 0; i < count; i++) print condition(2) }' > "$work/conditions"

# SQLite: every query in one run, each answer's ids after a line of its own.
{
    echo "PRAGMA case_sensitive_like = ON;"
    n=0
    while IFS= read -r condition; do
        n=$((n + 1))
        sql=${condition// ~ / REGEXP }
        sql=${sql// !~ / NOT REGEXP }
        echo "SELECT 'condition $n'; SELECT id FROM rows WHERE $sql ORDER BY id;"
    done < "$work/conditions"
} > "$work/queries.sql"
"$sqlite" -bail "$work/rows.db" < "$work/queries.sql" > "$work/sqlite.out"
# answers_in FOLDER < ANSWERS: each condition's ids in FOLDER/N
answers_in() {
    mkdir "$1"
    awk -v dir="$1" '/^condition / {close(file); file = dir "/" $2; printf "" > file; next} {print > file}'
}
answers_in "$work/sqlite" < "$work/sqlite.out"
peers=(sqlite)
if [ -n "$duckdb" ]; then
    sed -e "s/ ~ \('[^']*'\)/ REGEXP \1/g" "$work/conditions" |
        sed -e "s/\([a-z]*([a-z ||]*)\|[st]\) REGEXP \('[^']*'\)/regexp_matches(\1, \2)/g" \
            -e "s/\([a-z]*([a-z ||]*)\|[st]\) !~ \('[^']*'\)/NOT regexp_matches(\1, \2)/g" > "$work/duckdb.conditions"
    node "$duckdb/query.mjs" "$work/rows.csv" --each "$work/duckdb.conditions" 2> /dev/null | answers_in "$work/duckdb"
    peers+=(duckdb)
fi

failed=0 n=0 kept=0
while IFS= read -r condition; do
    n=$((n + 1))
    ours=$condition
    if ! "$tool" filter --where "$ours" "$work/rows.csv" > "$work/ours.csv" 2> "$work/ours.err"; then
        echo "ruraziz-host failed on: $ours" >&2
        cat "$work/ours.err" >&2
        failed=1
        continue
    fi
    tail -n +2 "$work/ours.csv" | cut -d, -f1 > "$work/ours.ids"
    for peer in "${peers[@]}"; do
        cmp -s "$work/ours.ids" "$work/$peer/$n" && continue
        echo "rows differ from $peer's for: $ours" >&2
        diff "$work/ours.ids" "$work/$peer/$n" | sed -n 1,10p >&2 || true
        failed=1
    done
    [ -s "$work/ours.ids" ] && kept=$((kept + 1))
done < "$work/conditions"
echo "$n conditions, $kept keeping rows, compared with sqlite3 $("$sqlite" --version | cut -d' ' -f1)$([ -z "$duckdb" ] || echo " and DuckDB")"
# Conditions that keep nothing, or everything, would agree by chance.
[ "$kept" -gt $((n / 4)) ] || { echo "too few conditions keep rows: $kept of $n" >&2; failed=1; }
exit $failed
