#!/usr/bin/env bash
# Runs the commands the README, the extensions' guide and the manual page's
# EXAMPLES show, as a user would type them: from a folder laid out as the
# source tree (build/ is this build, cli/ the sources' own), each must exit 0
# and print something, or make the file it is there to make. What needs root, a server or a new build (sudo,
# cmake, cpack, psql, initdb, pg_ctl) is left to the install and package
# checks. The manual's examples run on a terminal, as typed: the first one
# reads the bundled sample from it.
# usage: doc_commands_test.sh SOURCE_DIR BUILD_DIR [SQLITE3]
set -euo pipefail
source_dir=$(cd "$1" && pwd) build_dir=$(cd "$2" && pwd) sqlite3=${3:-}
[[ $sqlite3 == *NOTFOUND ]] && sqlite3=""
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build_dir" "$work/build"
ln -s "$source_dir/cli" "$work/cli"
ran=0 failed=0

run() {                                         # run WHERE COMMAND [AS_SHOWN]
    local out status=0
    out=$(cd "$work" && PATH="$build_dir:$PATH" bash -c "$2" 2>&1 < /dev/null) || status=$?
    ran=$((ran + 1))
    local quiet=""                              # a command that writes a file may say nothing
    [[ ${3:-$2} == *" > "* || ${3:-$2} == *".import "* ]] && quiet=1
    if [ $status -ne 0 ] || { [ -z "$out" ] && [ -z "$quiet" ]; }; then
        echo "FAIL $1 (status $status): ${3:-$2}"
        printf '%s\n' "$out" | head -5
        failed=1
    fi
}

# The four-blank-indented lines of a Markdown file that start a command.
markdown_commands() {
    grep -n -E '^    (build/|printf |sqlite3 |cmake --workflow .*&& )' "$1" | sed -E 's/^([0-9]+):    /\1\t/'
}

for file in README.md docs/extensions.md; do
    while IFS=$'\t' read -r line command; do
        command=${command#cmake --workflow --preset default && }    # this build is the one made
        if [[ $command == sqlite3* ]]; then
            [ -n "$sqlite3" ] && [ -e "$build_dir/ruraziz_sqlite.so" ] || continue
            command=${command/#sqlite3/$sqlite3}
            # Each file's example makes its own table.
            [[ $command == *".import "* ]] && rm -f "$work/people.db"
        fi
        run "$file:$line" "$command"
    done < <(markdown_commands "$source_dir/$file")
done

# The manual's EXAMPLES, each line of an .EX block, roff's escapes undone.
if command -v script > /dev/null 2>&1; then
    while IFS= read -r command; do
        inner=$(printf '%q ' bash -c "$command")
        run "docs/ruraziz-host.1 EXAMPLES" "script -qec $(printf '%q' "$inner") /dev/null" "$command"
    done < <(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$source_dir/docs/ruraziz-host.1" |
             sed -n '/^\.EX/,/^\.EE/{/^\.E[XE]/d;p}' |
             sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g')
else
    echo "note: no script(1), the manual's examples not run"
fi

[ $ran -gt 0 ] || { echo "FAIL: no command found to run"; exit 1; }
echo "$ran commands run"
exit $failed
