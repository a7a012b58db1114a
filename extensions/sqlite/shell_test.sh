#!/usr/bin/env bash
# What the sqlite3 shell does with the extension loaded, beside what it
# does without it: the dot-commands that find names with LIKE print the
# same; a database whose schema uses ruraziz_like says "no such function"
# where the extension is missing; a failed .load ends the shell with an
# error when -bail is given.
# usage: shell_test.sh SQLITE3 EXTENSION
set -euo pipefail
sqlite3=$1 extension=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }

db=$work/mixed.db
"$sqlite3" "$db" "CREATE TABLE People (Last TEXT, City TEXT);
                  INSERT INTO People VALUES ('Smith', 'San Jose'), ('Lee', 'Boston');
                  CREATE INDEX People_City ON People (City);
                  CREATE TABLE PeopleArchive (Last TEXT);
                  CREATE VIEW Peoples_Cities AS SELECT City FROM People WHERE City LIKE 's%';
                  CREATE TABLE other (x)"
commands=(".dump people" ".schema People" ".schema peo%" ".tables peo%" ".tables PEOPLE"
          ".indexes people" ".indexes" "SELECT * FROM peoples_cities;")
for command in "${commands[@]}"; do
    without=$("$sqlite3" -bail "$db" "$command" 2>&1)
    with=$("$sqlite3" -bail "$db" ".load '$extension'" "$command" 2>&1)
    [ -n "$without" ] || fail "'$command' printed nothing without the extension"
    [ "$with" = "$without" ] ||
        fail "'$command' with the extension: $(diff <(echo "$without") <(echo "$with"))"
done

# A schema object made with ruraziz_like fails loudly without the extension.
"$sqlite3" -bail "$db" ".load '$extension'" \
    "CREATE INDEX by_prefix ON People (ruraziz_like(City, 'San%'))"
out=$("$sqlite3" "$db" "INSERT INTO People VALUES ('Ng', 'San Mateo')" 2>&1) &&
    fail "an insert into an index on ruraziz_like succeeded without the extension"
grep -q 'unknown function: ruraziz_like()' <<< "$out" ||
    fail "an insert without the extension said: $out"
out=$("$sqlite3" "$db" "SELECT count(*) FROM People WHERE ruraziz_like(City, 'San%')" 2>&1) &&
    fail "a query with ruraziz_like succeeded without the extension"
grep -q 'no such function: ruraziz_like' <<< "$out" || fail "a query without the extension said: $out"
out=$("$sqlite3" -bail "$db" ".load '$extension'" "INSERT INTO People VALUES ('Ng', 'San Mateo')" \
      "PRAGMA integrity_check" "SELECT count(*) FROM People WHERE ruraziz_like(City, 'San%')" 2>&1)
[ "$out" = "$(printf 'ok\n2')" ] || fail "with the extension: $out"

# With the override loaded, no shell command leaves a database whose schema
# uses LIKE inconsistent: each either fails or keeps every index, CHECK and
# stored generated column whole (the rows an index finds are the rows a scan
# finds). Each sequence runs on a fresh copy, then writes a row of each kind.
guarded=$work/guarded.db
"$sqlite3" "$guarded" "CREATE TABLE t (x CHECK (x NOT LIKE 'Z%'), g AS (x LIKE 'A%') STORED);
                       CREATE INDEX i ON t (x) WHERE x LIKE 'A%';
                       INSERT INTO t (x) VALUES ('Ann')"
cp "$guarded" "$work/attached.db"
sequences=(".dump" ".clone '$work/clone.db'" ".recover" "VACUUM INTO '$work/vacuumed.db';"
           "PRAGMA writable_schema = ON;" "PRAGMA main.writable_schema = 1;"
           ".dbconfig writable_schema on" "$(printf '.dbconfig writable_schema on\nSELECT 1;\n.dbconfig writable_schema off')"
           "$(printf 'PRAGMA writable_schema = ON;\nPRAGMA writable_schema = RESET;')"
           "ATTACH '$work/attached.db' AS a; INSERT INTO a.t (x) VALUES ('Andy'), ('Zed');")
for sequence in "${sequences[@]}"; do
    cp "$guarded" "$work/copy.db"
    rm -f "$work/vacuumed.db"
    printf '.load %s sqlite3_rurazizlike_init\n%s\nINSERT INTO t (x) VALUES (%s);\nINSERT INTO t (x) VALUES (%s);\n' \
        "'$extension'" "$sequence" "'Andy'" "'Zed'" | "$sqlite3" "$work/copy.db" > /dev/null 2>&1 || true
    for file in "$work/copy.db" "$work/attached.db"; do
        state=$("$sqlite3" "$file" "PRAGMA integrity_check;
                                    SELECT (SELECT count(*) FROM t WHERE x LIKE 'A%') =
                                           (SELECT count(*) FROM t NOT INDEXED WHERE x LIKE 'A%'),
                                           (SELECT count(*) FROM t WHERE x LIKE 'Z%'),
                                           (SELECT count(*) FROM t WHERE g IS NOT (x LIKE 'A%'))" 2>&1)
        [ "$state" = "$(printf 'ok\n1|0|0')" ] ||
            fail "after '$sequence' with the override, ${file##*/} holds: $state"
    done
    [ ! -s "$work/vacuumed.db" ] || fail "VACUUM INTO wrote a copy missing what failed to parse"
done

# The form of .load that stops on a failure, and the one that does not.
"$sqlite3" -bail -cmd ".load '$work/missing'" "$db" "SELECT 1" > /dev/null 2>&1 &&
    fail "-bail -cmd with a failed .load exited 0"
"$sqlite3" -bail "$db" ".load '$work/missing'" "SELECT 1" > /dev/null 2>&1 &&
    fail "-bail with a failed .load argument exited 0"

[ $failed = 0 ] && echo "ok   the shell with the extension loaded"
exit $failed
