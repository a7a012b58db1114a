#!/usr/bin/env bash
# Runs each fuzz target for a while on a copy of its seed corpus; fails on
# the first finding, and on a target that is missing or did not run to the
# end of its time. usage: fuzz/run.sh SECONDS_PER_TARGET [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${2:-build-fuzz}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

show_findings() {
    for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
        [ -e "$f" ] && { echo "fuzz: failing input $f:"; xxd -l 320 "$f"; }
    done
    return 0
}

for target in like sounds_like listing tree_dump; do
    fuzzer="$build/fuzz/${target}_fuzz"
    if [ ! -x "$fuzzer" ]; then
        echo "fuzz: $fuzzer is not built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
        exit 1
    fi
    mkdir -p "$work/$target"
    cp fuzz/corpus/$target/* "$work/$target/"
    echo "fuzz: $target for ${seconds}s"
    status=0
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/$target" > "$work/log" 2>&1 || status=$?
    grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|^Done' "$work/log" || true
    # A clean run ends with libFuzzer's "Done N runs" line and status 0.
    if [ "$status" -ne 0 ] || ! grep -q '^Done [0-9]* runs' "$work/log"; then
        echo "fuzz: $target failed (status $status); the end of its output:" >&2
        tail -n 30 "$work/log" >&2
        show_findings
        exit 1
    fi
done
