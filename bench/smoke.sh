#!/usr/bin/env bash
# A smoke run of a Google Benchmark program: each benchmark briefly, the
# console output dropped. Fails unless at least one benchmark ran (a
# --benchmark_filter that matches nothing still exits 0) and none stopped
# with an error (SkipWithError does not change the exit status either).
# usage: bench/smoke.sh [--keep REPORT] [EMULATOR...] PROGRAM [ARGUMENT...]
#        --keep: the JSON report is left in REPORT (for bench/report.py)
set -euo pipefail
if [ "${1:-}" = --keep ]; then
    report=$2
    shift 2
else
    report=$(mktemp)
    trap 'rm -f "$report"' EXIT
fi
"$@" --benchmark_min_time=0.01 --benchmark_out="$report" --benchmark_out_format=json > /dev/null
ran=$(grep -c '"run_name":' "$report" || true)
failed=$(grep -c '"error_occurred": true' "$report" || true)
[ "$ran" -gt 0 ] || { echo "smoke run: no benchmark ran: $*" >&2; exit 1; }
[ "$failed" -eq 0 ] || { echo "smoke run: $failed benchmarks stopped with an error: $*" >&2; exit 1; }
echo "smoke run: $ran benchmarks ran: $*"
