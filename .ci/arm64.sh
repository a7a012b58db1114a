#!/usr/bin/env bash
# The AArch64 stage: the whole suite cross-built and run under qemu-user;
# the command-line host's answers against the x86-64 build's; a smoke run
# of the benchmarks under qemu (its timings mean nothing: this only shows
# that they build, load the module and run to the end).
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's arm64 builds of the tool's libraries (ICU, zlib, zstd, ISA-L) and
# the benchmarks', unpacked, so that the Arm build has all the x86-64 one has.
.ci/arm64-target-root build-arm64-root
libraries=$PWD/build-arm64-root/usr/lib/aarch64-linux-gnu:$PWD/build-arm64-root/lib/aarch64-linux-gnu
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E "LD_LIBRARY_PATH=$libraries")
echo "== arm64: the suite, cross-built, under qemu-user"
cmake --preset arm64 -DRURAZIZ_TARGET_ROOT="$PWD/build-arm64-root"
cmake --build --preset arm64
ctest --preset arm64

echo "== arm64: the Arm module answers as the x86-64 one does"
[ -x build/ruraziz-host ] || cmake --workflow --preset default > /dev/null
tests/tool/cross_compare.sh build/ruraziz-host build-arm64/ruraziz-host "${qemu[@]}"

echo "== arm64: benchmarks, smoke run under qemu-user"
require_built() { [ -x "$1" ] || { echo "ci: $1 was not built" >&2; exit 1; }; }
require_built build-arm64/bench/like_bench
require_built build-arm64/bench/call_bench
# A few of each kind (L2-sized sets, the pathological pattern, two
# threads): the whole set takes many minutes under emulation.
RURAZIZ_BENCH_SUBJECTS=500 RURAZIZ_BENCH_ROUNDS=1 bench/smoke.sh "${qemu[@]}" build-arm64/bench/like_bench \
    --benchmark_filter='fits L2/(exact|contains)|/100/|threads:2'
bench/smoke.sh "${qemu[@]}" build-arm64/bench/call_bench
