#!/usr/bin/env bash
# Installs the build into a fresh prefix, takes the C host program and its
# CMakeLists.txt out of docs/host-guide.md and builds the program twice
# against the installed copy, once with find_package and once with
# pkg-config; both must print what the guide says they print. Then runs
# the installed ruraziz-host from a moved prefix.
# usage: install_test.sh SOURCE_DIR BUILD_DIR LIBDIR (the build's CMAKE_INSTALL_LIBDIR)
set -euo pipefail
src=$1
build=$2
libdir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A failing step names itself, instead of the test stopping without a word.
trap 'echo "install test: line $LINENO failed (status $?): $BASH_COMMAND" >&2' ERR
# Runs a step with its output kept aside, and shows that output if it fails.
quietly() {
    "$@" > "$work/log" 2>&1 || { cat "$work/log" >&2; return 1; }
}
command -v pkg-config > /dev/null || { echo "install test: needs pkg-config (Debian: pkgconf)" >&2; exit 1; }

quietly cmake --install "$build" --prefix "$work/prefix"
# The guide's own CMakeLists.txt and C program, as a reader would copy them.
guide_block() { awk -v fence="\`\`\`$1" '$0 == fence {on = 1; next} /^```$/ {on = 0} on' "$src/docs/host-guide.md"; }
mkdir "$work/with-cmake"
guide_block c > "$work/with-cmake/my_host.c"
guide_block cmake > "$work/with-cmake/CMakeLists.txt"
guide_block text > "$work/expected"
for part in with-cmake/my_host.c with-cmake/CMakeLists.txt expected; do
    [ -s "$work/$part" ] || { echo "install test: the guide has no $part block" >&2; exit 1; }
done

quietly cmake -S "$work/with-cmake" -B "$work/with-cmake/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Werror"
quietly cmake --build "$work/with-cmake/build"
"$work/with-cmake/build/my_host" > "$work/out-cmake"
diff -u "$work/expected" "$work/out-cmake"

export PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig"
module=$(pkg-config --variable=module ruraziz)
[ -f "$module" ] || { echo "pkg-config names no installed module: $module"; exit 1; }
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags ruraziz) -DRURAZIZ_MODULE="\"$module\"" \
    "$work/with-cmake/my_host.c" -ldl -o "$work/host-pkg-config"
"$work/host-pkg-config" > "$work/out-pkg-config"
diff -u "$work/expected" "$work/out-pkg-config"

# The installed tool, its prefix moved to a path with a blank, finds the
# module and the sample relative to itself, from another directory.
mv "$work/prefix" "$work/moved prefix"
tool="$work/moved prefix/bin/ruraziz-host"
[ "$(cd / && "$tool" like 'a%' abc xbc)" = "$(printf '1\n0')" ] || { echo "install test: the moved tool did not load its module" >&2; exit 1; }
if command -v script > /dev/null; then
    # The diff shows the tool's own complaint when it fails.
    (cd / && script -qec "$(printf '%q' "$tool") filter --where 'id = 1'" /dev/null > "$work/terminal") || true
    tr -d '\r' < "$work/terminal" > "$work/sample-row"
    diff -u <(head -n 2 "$src/tools/sample/people.csv") "$work/sample-row"
fi
echo "installed copy: find_package and pkg-config hosts print what the guide says; the moved tool finds its files"
