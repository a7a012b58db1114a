#!/usr/bin/env bash
# Installs the build into a fresh prefix, takes the C host program out of
# docs/host-guide.md and builds it twice against the installed copy, once
# with find_package and once with pkg-config; both must print what the
# guide says they print. A cross build passes its toolchain file and the
# command that runs its programs: the program is built with find_package
# for that target and run through it (the C runtime's CRLF line ends
# compared as LF). A cross toolchain searches only its own root for
# packages, so there the package directory is named.
# usage: install_test.sh SOURCE_DIR BUILD_DIR [TOOLCHAIN_FILE RUNNER...]
set -euo pipefail
src=$1
build=$2
toolchain=${3:-}
runner=("${@:4}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" > /dev/null
awk '/^```c$/ {on = 1; next} /^```$/ {on = 0} on' "$src/docs/host-guide.md" > "$work/host.c"
awk '/^```text$/ {on = 1; next} /^```$/ {on = 0} on' "$src/docs/host-guide.md" > "$work/expected"
[ -s "$work/host.c" ] && [ -s "$work/expected" ] || { echo "no program in the guide"; exit 1; }

mkdir "$work/with-cmake"
cp "$work/host.c" "$work/with-cmake/"
cat > "$work/with-cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(host_example C)
set(CMAKE_C_STANDARD 11)
find_package(ruraziz CONFIG REQUIRED)
add_executable(host host.c)
target_compile_options(host PRIVATE -Wall -Wextra -Werror)
target_link_libraries(host PRIVATE ruraziz::headers ${CMAKE_DL_LIBS})
target_compile_definitions(host PRIVATE RURAZIZ_MODULE="${RURAZIZ_MODULE_PATH}")
CMAKE
cmake -S "$work/with-cmake" -B "$work/with-cmake/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain" -Druraziz_DIR="$work/prefix/lib/cmake/ruraziz"} > /dev/null
cmake --build "$work/with-cmake/build" > /dev/null
if [ -n "$toolchain" ]; then
    program="$work/with-cmake/build/host"
    [ -f "$program.exe" ] && program="$program.exe"
    "${runner[@]}" "$program" | tr -d '\r' > "$work/out-cmake"
    diff -u "$work/expected" "$work/out-cmake"
    echo "installed copy: a find_package host built for the target prints what the guide says"
    exit 0
fi
"$work/with-cmake/build/host" > "$work/out-cmake"
diff -u "$work/expected" "$work/out-cmake"

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
module=$(pkg-config --variable=module ruraziz)
[ -f "$module" ] || { echo "pkg-config names no installed module: $module"; exit 1; }
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags ruraziz) -DRURAZIZ_MODULE="\"$module\"" \
    "$work/host.c" -ldl -o "$work/host-pkg-config"
"$work/host-pkg-config" > "$work/out-pkg-config"
diff -u "$work/expected" "$work/out-pkg-config"
echo "installed copy: find_package and pkg-config hosts print what the guide says"
