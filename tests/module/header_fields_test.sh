#!/usr/bin/env bash
# The shared records use only types of one size on every platform: no
# field of a type whose width differs between Linux and Windows (long is 8
# bytes on one and 4 on the other; wchar_t 4 and 2) or between targets.
# usage: header_fields_test.sh FILE... (the header and the lists it includes)
set -euo pipefail
# Code only: comments and string literals may name the types.
code=$(cat "$@" | sed -e 's://.*$::' | perl -0pe 's{/\*.*?\*/}{}gs; s{"(\\.|[^"\\])*"}{""}g')
found=$(grep -nwE 'long|wchar_t|size_t|ssize_t|ptrdiff_t|short|int|unsigned|signed|float|bool|_Bool' <<< "$code" || true)
if [ -n "$found" ]; then
    echo "types whose width is the platform's choice:"
    echo "$found"
    exit 1
fi
echo "every shared field has a fixed width"
