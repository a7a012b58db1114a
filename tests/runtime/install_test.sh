#!/usr/bin/env bash
# Installs the build into a fresh prefix, takes the two C programs of
# docs/host-guide.md (one on the host runtime, one a host of its own) and
# their CMakeLists.txt out of the guide and builds each twice against the
# installed copy, once with find_package and once with pkg-config; every
# build must print what the guide says it prints. Then runs the installed
# ruraziz-host from a moved prefix. A cross build passes its toolchain file
# and the command that runs its programs: the find_package builds are made
# for the target and run through it (CRLF line ends compared as LF), and
# the checks that need the build machine's compiler, loader or terminal
# are left out. A cross toolchain searches only its own root for packages,
# so there the package directory is named.
# usage: install_test.sh SOURCE_DIR BUILD_DIR LIBDIR [TOOLCHAIN_FILE RUNNER...]
#        (LIBDIR: the build's CMAKE_INSTALL_LIBDIR)
set -euo pipefail
src=$1
build=$2
libdir=$3
toolchain=${4:-}
runner=("${@:5}")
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
cross=()
[ -z "$toolchain" ] || cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -Druraziz_DIR="$work/prefix/$libdir/cmake/ruraziz")
# A cross build's extra root of target libraries (which the runtime may
# need, ICU for one) is the program's too.
[ -z "${RURAZIZ_TARGET_ROOT:-}" ] || cross+=(-DRURAZIZ_TARGET_ROOT="$RURAZIZ_TARGET_ROOT")
export PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig"
for package in ruraziz ruraziz-runtime; do
    [ -f "$PKG_CONFIG_PATH/$package.pc" ] || { echo "install test: no $package.pc in $PKG_CONFIG_PATH" >&2; exit 1; }
done
module=$(pkg-config --variable=module ruraziz)
[ -f "$module" ] || { echo "install test: pkg-config names no installed module: $module" >&2; exit 1; }

# A block of the guide by its fence's words ("c my_program"), as a reader would copy it.
guide_block() { awk -v fence="\`\`\`$1" '$0 == fence {on = 1; next} /^```$/ {on = 0} on' "$src/docs/host-guide.md"; }

# Builds the guide's program NAME with its CMakeLists.txt and with the
# pkg-config PACKAGE (then the further cc ARGS), runs both builds and
# compares what they print with the output the guide shows.
check_guide_program() {
    local name=$1 package=$2
    shift 2
    local dir="$work/$name" part
    mkdir "$dir"
    guide_block "c $name" > "$dir/$name.c"
    guide_block "cmake $name" > "$dir/CMakeLists.txt"
    guide_block "text $name" > "$dir/expected"
    for part in "$name.c" CMakeLists.txt expected; do
        [ -s "$dir/$part" ] || { echo "install test: the guide has no $part block for $name" >&2; exit 1; }
    done
    quietly cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
        -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" "${cross[@]}"
    quietly cmake --build "$dir/build"
    local program="$dir/build/$name"
    [ -f "$program.exe" ] && program="$program.exe"
    # A Windows program finds the installed runtime DLL through the path.
    WINEPATH="$work/prefix/bin" "${runner[@]}" "$program" | tr -d '\r' > "$dir/out-cmake"
    diff -u "$dir/expected" "$dir/out-cmake"
    if [ -n "$toolchain" ]; then return 0; fi
    # shellcheck disable=SC2046
    cc -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags "$package") \
        -DRURAZIZ_MODULE="\"$(pkg-config --variable=module "$package")\"" \
        "$dir/$name.c" $(pkg-config --libs "$package") "$@" -o "$dir/$name-pkg-config"
    "$dir/$name-pkg-config" > "$dir/out-pkg-config"
    diff -u "$dir/expected" "$dir/out-pkg-config"
}

# A host of its own, which loads the module itself.
check_guide_program my_host ruraziz -ldl
# A program on the runtime; the prefix is not one the loader searches.
check_guide_program my_program ruraziz-runtime -pthread -Wl,-rpath,"$(pkg-config --variable=libdir ruraziz-runtime)"
if [ -n "$toolchain" ]; then
    mv "$work/prefix" "$work/moved prefix"
    tool="$work/moved prefix/bin/ruraziz-host"
    [ -f "$tool.exe" ] && tool="$tool.exe"
    [ "$(cd / && "${runner[@]}" "$tool" like 'a%' abc xbc | tr -d '\r')" = "$(printf '1\n0')" ] ||
        { echo "install test: the moved tool did not load its module" >&2; exit 1; }
    echo "installed copy: the guide's programs, built for the target with find_package, print what it says; the moved tool finds its module"
    exit 0
fi
# The guide's static link of it needs no shared runtime.
# shellcheck disable=SC2046
cc -std=c11 -pthread $(pkg-config --cflags ruraziz-runtime) -DRURAZIZ_MODULE="\"$module\"" \
    "$work/my_program/my_program.c" $(pkg-config --libs-only-L ruraziz-runtime) -l:libruraziz_runtime.a \
    -lstdc++ -ldl -o "$work/my_program/my_program-static"
"$work/my_program/my_program-static" | diff -u "$work/my_program/expected" -
# ldd's list is read whole before grep looks at it: grep -q stops at the
# first match, and under pipefail a writer cut short fails the pipeline.
libraries=$(ldd "$work/my_program/my_program-static")
! grep -q libruraziz_runtime <<< "$libraries" ||
    { echo "install test: the static build still needs the shared runtime" >&2; exit 1; }
# Both other builds of it use the installed shared runtime.
for program in "$work/my_program/build/my_program" "$work/my_program/my_program-pkg-config"; do
    libraries=$(ldd "$program")
    grep -qF "$work/prefix/$libdir/libruraziz_runtime.so.1" <<< "$libraries" ||
        { echo "install test: $program does not use the installed runtime:" >&2; echo "$libraries" >&2; exit 1; }
done

# The installed tool, its prefix moved to a path with a blank, finds the
# module and the sample relative to itself, from another directory.
mv "$work/prefix" "$work/moved prefix"
tool="$work/moved prefix/bin/ruraziz-host"
[ "$(cd / && "$tool" like 'a%' abc xbc)" = "$(printf '1\n0')" ] || { echo "install test: the moved tool did not load its module" >&2; exit 1; }
if command -v script > /dev/null; then
    # The diff shows the tool's own complaint when it fails.
    (cd / && script -qec "$(printf '%q' "$tool") filter --where 'id = 1'" /dev/null > "$work/terminal") || true
    tr -d '\r' < "$work/terminal" > "$work/sample-row"
    diff -u <(head -n 2 "$src/cli/sample/people.csv") "$work/sample-row"
fi
echo "installed copy: the guide's programs, built with find_package and pkg-config, print what it says; the moved tool finds its files"
