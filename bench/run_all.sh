#!/usr/bin/env bash
# Runs every benchmark on this machine and adds a dated run to the end of
# bench/RESULTS.md: the machine first, then one section per target with the
# command that reproduces it, each written as soon as its benchmark
# finishes, so that a benchmark failing late loses nothing measured before
# it. What the file held before (earlier runs, notes) stays as it was.
# usage: bench/run_all.sh            (from the top of the source tree)
set -euo pipefail
cd "$(dirname "$0")/.."
results=bench/RESULTS.md
cmake --workflow --preset default > /dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# section TITLE KIND TEXT COMMAND...: runs COMMAND and, when it succeeds,
# appends TITLE, TEXT, the command and its output (KIND md: Markdown as
# printed; text: in a block). A failure stops the run (set -e) with every
# earlier section written.
section() {
    local title=$1 kind=$2 text=$3
    shift 3
    "$@" > "$out/section.txt"
    {
        echo "### $title"
        echo
        [ -z "$text" ] || printf '%s\n\n' "$text"
        printf '`%s`, load average after: %s\n\n' "$*" "$(cut -d' ' -f1-3 /proc/loadavg)"
        if [ "$kind" = text ]; then echo '```'; cat "$out/section.txt"; echo '```'
        else cat "$out/section.txt"; fi
        echo
    } >> "$results"
}

# The timed LIKE workloads: both benchmarks' JSON turned into tables.
like_timed() {
    build/bench/like_bench --benchmark_format=json > "$out/like.json"
    build/bench/call_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=json > "$out/call.json"
    python3 bench/report.py "$out/like.json" "$out/call.json"
}

{
    echo
    echo "## bench/run_all.sh on $(date -u '+%Y-%m-%d %H:%M') UTC"
    echo
    echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) logical CPUs visible"
    echo "- Kernel: $(uname -sr); compiler: $(g++ --version | sed -n 1p)"
    echo "- Peers: SQLite $(pkg-config --modversion sqlite3), PCRE2 $(pkg-config --modversion libpcre2-8), RE2 (Debian $(dpkg-query -W -f='${Version}' libre2-dev 2>/dev/null || echo '?')), libstdc++ std::regex"
    echo "- Source: $(git rev-parse --short HEAD 2>/dev/null || echo 'not a git checkout')"
    echo
    echo "The machines are shared and noisy: read the ratios, measured side by side, and the"
    echo "instruction counts, which are exact, rather than the absolute times."
    echo
} >> "$results"

section "LIKE instructions per call, rzh_like and a prepared site against slot 8 (callgrind)" md \
    "Short fields (about 7 bytes) and long texts; the floor is the cheapest conversion plus the module's matcher." \
    bench/count.sh build
section "Sounds-like instructions per call (callgrind)" md \
    "Slot 7 through the runtime, 4000 pairs of made-up names per set, the loop and the upper-casing service included." \
    bench/count.sh build sounds
section "Both engines per row against their own LIKE and soundex (callgrind)" md "" \
    bench/engines_count.sh build 100000
section "Both engines per row, timed" md \
    "Medians of interleaved rounds over a million rows; both answers checked to agree first." \
    bench/engines_bench.sh build 11 1000000
section "SQLite: connections in threads" text \
    "N connections in N threads, medians of five rounds, the two LIKEs' rounds interleaved." \
    build/bench/sqlite_threads 100000 100 5
section "LIKE workloads, timed, and heap allocations per call" md \
    "like_bench (interleaved rounds, medians) and call_bench (five repetitions), through bench/report.py." \
    like_timed
section "The command-line host against the sqlite3 shell" text "" \
    bench/cli_bench.sh build 5 1000000 10000000
echo "bench/RESULTS.md: run added at its end"
