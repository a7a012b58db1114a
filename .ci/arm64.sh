#!/usr/bin/env bash
# The AArch64 stage: the whole suite cross-built and run under qemu-user;
# the command-line host's answers against the x86-64 build's; a smoke run
# of the benchmarks under qemu (its timings mean nothing: this only shows
# that they build, load the module and run to the end).
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== arm64: the suite, cross-built, under qemu-user"
cmake --workflow --preset arm64

echo "== arm64: the Arm module answers as the x86-64 one does"
[ -x build/ruraziz-host ] || cmake --workflow --preset default > /dev/null
tests/tool/cross_compare.sh build/ruraziz-host build-arm64/ruraziz-host qemu-aarch64 -L /usr/aarch64-linux-gnu

echo "== arm64: benchmarks, smoke run under qemu-user"
.ci/arm64-target-root build-arm64-root
cmake --preset arm64 -DRURAZIZ_TARGET_ROOT="$PWD/build-arm64-root" > /dev/null
cmake --build --preset arm64 --target like_bench call_bench
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
# A few of each kind (L2-sized sets, the pathological pattern, two
# threads): the whole set takes many minutes under emulation.
RURAZIZ_BENCH_SUBJECTS=500 RURAZIZ_BENCH_ROUNDS=1 bench/smoke.sh "${qemu[@]}" build-arm64/bench/like_bench \
    --benchmark_filter='fits L2/(exact|contains)|/100/|threads:2'
bench/smoke.sh "${qemu[@]}" build-arm64/bench/call_bench
