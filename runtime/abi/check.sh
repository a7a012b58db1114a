#!/usr/bin/env bash
# The shared runtime's ABI against the one kept beside this script: builds
# libruraziz_runtime.so with the abi preset (always that one, so the build
# type and flags of whoever runs the check do not matter) and compares its
# functions and the types of include/ruraziz with abidiff. Any difference
# fails, an added function too, so the kept file is always the library's
# whole ABI and a later removal cannot slip past a stale one.
# usage: runtime/abi/check.sh            compare
#        runtime/abi/check.sh --update   rewrite the kept ABI from the build
set -euo pipefail
cd "$(dirname "$0")/../.."
kept=runtime/abi/ruraziz_runtime.abi
cmake --preset abi > /dev/null
cmake --build --preset abi > /dev/null
library=$(realpath build-abi/libruraziz_runtime.so)
# The exported functions and the types they reach, those of include/ruraziz
# in full and the runtime's own (its handles) as names only; no line
# numbers, and source paths from the top of the tree, so the file is the
# same from any checkout. Written to standard output.
read_abi() {
    abidw --headers-dir include/ruraziz --drop-private-types --exported-interfaces-only \
          --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash "$library" |
        sed "s|path='$PWD/|path='|"
}
if [ "${1:-}" = --update ]; then
    read_abi > "$kept"
    echo "abi: $kept rewritten from $library"
    exit 0
fi
[ -f "$kept" ] || { echo "abi: no $kept (make it with $0 --update)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read_abi > "$work/built.abi"
status=0
abidiff "$kept" "$work/built.abi" > "$work/report" || status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/report" >&2
    echo "abi: the shared runtime's ABI differs from $kept (abidiff status $status)." >&2
    echo "abi: if the change is meant, run 'bash $0 --update' and commit the file with it." >&2
    exit 1
fi
echo "abi: the shared runtime matches $kept"
