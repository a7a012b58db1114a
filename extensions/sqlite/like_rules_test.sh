#!/usr/bin/env bash
# Runs the examples of the "LIKE rules" tables, as a user would meet them:
# in each Markdown FILE, every `ruraziz_like(...)` or `ruraziz_ilike(...)`
# → ANSWER in the sqlite3 shell with the extension loaded, and every `EXPR`
# → SQLite ANSWER in the shell without it; in the manual page, every "$ ruraziz-host like ..." line
# of its LIKE RULES section, against the answers printed under it.
# usage: like_rules_test.sh SQLITE3 EXTENSION TOOL MANUAL FILE...
set -euo pipefail
sqlite3=$1 extension=$2 tool=$3 manual=$4
shift 4
checked=0 failed=0

# answer EXTRA_ARG EXPR: what the shell says, "error" on an error
answer() {
    local out
    if out=$("$sqlite3" -bail :memory: ${1:+"$1"} "SELECT $2" 2> /dev/null); then echo "$out"
    else echo error; fi
}
check() {                                   # check WHERE EXPECTED ACTUAL
    checked=$((checked + 1))
    [ "$2" = "$3" ] || { echo "FAIL $1: the text says $2, it answers $3"; failed=1; }
}

for file in "$@"; do
    rows=$(sed -n '/^## LIKE rules/,/^## /p' "$file" | grep '^| .*→' || true)
    [ -n "$rows" ] || { echo "FAIL $file: no LIKE rules table"; failed=1; continue; }
    while IFS= read -r row; do
        row=${row//\\|/$'\1'}                         # a | inside a cell
        row=${row%|}
        example=${row##*|}
        while IFS= read -r item; do
            [[ $item =~ ^\ *\`(.*)\`\ →\ (.*)$ ]] || continue
            expr=${BASH_REMATCH[1]//$'\1'/|} said=${BASH_REMATCH[2]}
            if [[ $expr == ruraziz_like* || $expr == ruraziz_ilike* ]]; then
                check "$file: $expr" "${said%% *}" "$(answer ".load '$extension'" "$expr")"
            elif [[ $said =~ SQLite\ ([^ ,;]+) ]]; then
                check "$file: SQLite $expr" "${BASH_REMATCH[1]}" "$(answer "" "$expr")"
            fi
        done < <(sed 's/; /\n/g' <<< "$example")
    done <<< "$rows"
done

# The manual page as man shows it.
page=$(MANWIDTH=200 man -l "$manual" 2> /dev/null | col -bx | sed -n '/^LIKE RULES/,/^[A-Z]/p')
commands=$(grep -c '^ *\$ ruraziz-host like' <<< "$page" || true)
[ "$commands" -gt 0 ] || { echo "FAIL $manual: no examples under LIKE RULES"; failed=1; }
while IFS= read -r line; do
    [[ $line =~ ^\ *\$\ ruraziz-host\ like\ (.*)$ ]] || continue
    arguments=${BASH_REMATCH[1]}
    said=$(grep -A1 -F -- "$line" <<< "$page" | sed -n 2p | tr -d ' ')
    actual=$(eval "\"\$tool\" like $arguments" 2>&1 | tr -d '\n ' || true)
    [[ $actual == ruraziz-host:* ]] && actual=error
    check "$manual: ruraziz-host like $arguments" "$said" "$actual"
done <<< "$page"

echo "$checked examples run"
[ $checked -gt 0 ] || failed=1
[ $failed = 0 ] && echo "ok   the LIKE rules' examples"
exit $failed
