# Sourced by the engine benchmarks with $build and $rows set: starts a
# PostgreSQL server of the test's own (server.sh: $work, $psql, as_server)
# and loads the same generated people into it and into a SQLite file.
. "$(dirname "$0")/pg_server.sh" "$build"

# The sqlite3 shell's arguments that load the extension. A .load that fails
# only prints an error, and the shell goes on with SQLite's own LIKE:
# -bail makes that end the shell with a failure status instead.
with_extension=(-bail -cmd ".load '$build/ruraziz_sqlite'")

# like_case "column|pattern[|escape]": sets own (the engine's LIKE) and ours
# (ruraziz_like) to the same test, as WHERE conditions.
like_case() {
    local column pattern escape
    IFS='|' read -r column pattern escape <<< "$1"
    own="$column LIKE '$pattern'" ours="ruraziz_like($column, '$pattern')"
    if [ -n "$escape" ]; then
        own+=" ESCAPE '$escape'" ours="ruraziz_like($column, '$pattern', '$escape')"
    fi
}
. "$src/bench/cli_timing.sh"        # median

"$build/bench/make_people" "$rows" > "$work/people.csv"
sqlite3 "$work/people.db" ".mode csv" ".import $work/people.csv people"
"${psql[@]}" -q -d postgres -c "CREATE EXTENSION ruraziz" \
    -c "CREATE TABLE people (id int, first text, last text, city text, age int)" \
    -c "\\copy people FROM '$work/people.csv' CSV HEADER" -c "VACUUM ANALYZE people"
