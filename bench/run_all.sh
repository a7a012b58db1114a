#!/usr/bin/env bash
# Runs the benchmarks on this machine and rewrites bench/RESULTS.md: a header
# saying how the file is made, then one section per benchmark, newest first,
# each with the command that made its figures, when, on what source and
# machine. With names, runs only those benchmarks: their sections are
# replaced and move to the top, every other section stays as it was. The
# file is rewritten after each benchmark, so one failing late loses nothing
# measured before it. Earlier figures are in the file's git history.
# usage: [RURAZIZ_BASE_BUILD=DIR] bench/run_all.sh [NAME...]   (NAME: a name of the table below)
set -euo pipefail
cd "$(dirname "$0")/.."
results=bench/RESULTS.md
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# name|title|kind|command[|shown]: kind md is Markdown as printed, text goes
# in a block; shown, when there, is what the section names as the command.
benchmarks=(
    "like_count|LIKE instructions per call: the reusing call, its floor, rzh_like and a prepared site (callgrind)|md|bench/count.sh build"
    "sounds_count|Sounds-like instructions per call (callgrind)|md|bench/count.sh build sounds"
    "engines_count|Both engines per row against their own LIKE and soundex (callgrind)|md|bench/engines_count.sh build 100000"
    "pg_param_count|PostgreSQL per row with the pattern as a parameter (callgrind)|md|bench/pg_param_count.sh build 100000"
    "engines_bench|Both engines per row, timed|md|bench/engines_bench.sh build 11 1000000"
    "pg_index_bench|PostgreSQL: a constant pattern's prefix through an index, timed|md|bench/pg_index_bench.sh build 11 1000000"
    "pg_trigram_bench|PostgreSQL: infix and other patterns through a trigram index, timed|md|bench/pg_trigram_bench.sh build 11 5000000"
    "sqlite_threads|SQLite: connections in threads|md|build/bench/sqlite_threads 100000 100 5"
    "like_timed|LIKE workloads and host calls, timed (like_bench, call_bench)|md|like_timed|build/bench/like_bench --benchmark_format=json > like.json; build/bench/call_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json > call.json; bench/report.py like.json call.json"
    "cli_bench|The command-line host against the sqlite3 shell|text|bench/cli_bench.sh build 5 1000000 10000000"
    "cli_expressions|The command-line host's regular expressions, arithmetic and text functions against sqlite3, Miller and DuckDB|md|bench/cli_expressions.sh build 3 10000000"
)
# Two builds side by side: only with the other build named (a Release build
# of the base to compare, or one with -DRURAZIZ_ISAL=OFF for gzip through zlib).
if [ -n "${RURAZIZ_BASE_BUILD:-}" ]; then
    benchmarks+=("cli_compare|The command-line host against another build of itself, and compressed input|text|bench/cli_compare.sh $RURAZIZ_BASE_BUILD build 7 10000000")
fi
field() { cut -d'|' -f"$2" <<< "$1"; }

# The timed LIKE workloads: both benchmarks' JSON turned into tables.
like_timed() {
    build/bench/like_bench --benchmark_format=json > "$out/like.json"
    build/bench/call_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=json > "$out/call.json"
    python3 bench/report.py "$out/like.json" "$out/call.json"
}

header() {
    cat <<'EOF'
# Benchmark results

Made by `bench/run_all.sh`, which runs every benchmark and rewrites this file
(`bench/run_all.sh NAME...` reruns the named ones and keeps the other sections). Each
section holds the latest figures of one benchmark, newest first, with the command and the
date of the run that produced them; what each benchmark measures is in `bench/README.md`,
earlier figures in this file's git history. The machines are shared and noisy: read the
ratios, measured side by side, and the instruction counts, which are exact, rather than
the absolute times.
EOF
}

machine() {
    echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) logical CPUs" \
         "visible; $(uname -sr); $(g++ --version | sed -n 1p)."
    echo "Peers: SQLite $(pkg-config --modversion sqlite3), PCRE2 $(pkg-config --modversion libpcre2-8)," \
         "RE2 (Debian $(dpkg-query -W -f='${Version}' libre2-dev 2>/dev/null || echo '?')), libstdc++ std::regex," \
         "PostgreSQL $(pg_config --version 2>/dev/null | cut -d' ' -f2 || echo '?')."
}

# The commit measured, marked when the tree differs from it.
source_of() {
    git rev-parse --short HEAD 2>/dev/null || { echo 'not a git checkout'; return; }
    git diff --quiet HEAD -- . ':!bench/RESULTS.md' || echo '(with uncommitted changes)'
}

# run_section ENTRY: runs the benchmark and writes its section to $out/NAME.md.
run_section() {
    local name title kind command shown
    name=$(field "$1" 1) title=$(field "$1" 2) kind=$(field "$1" 3) command=$(field "$1" 4)
    shown=$(field "$1" 5)
    # shellcheck disable=SC2086  # the command's words, none of them quoted
    $command > "$out/$name.txt"
    {
        echo "<!-- section $name -->"
        echo "## $title"
        echo
        echo "Figures of $(date -u '+%Y-%m-%d %H:%M') UTC (\`bench/run_all.sh\`), source" \
             "$(source_of | paste -sd' '), load average after:" \
             "$(cut -d' ' -f1-3 /proc/loadavg), from:"
        echo
        echo '```'
        echo "${shown:-$command}" | sed 's/; /\n/g'
        echo '```'
        echo
        machine
        echo
        if [ "$kind" = text ]; then echo '```'; cat "$out/$name.txt"; echo '```'
        else cat "$out/$name.txt"; fi
        echo
    } > "$out/$name.md"
}

# The sections of the file as it was, one file each in $out/old/, named by
# their markers, and their names in order in $out/old/order.
split_old() {
    mkdir -p "$out/old"
    : > "$out/old/order"
    [ -f "$results" ] || return 0
    awk -v dir="$out/old" '
        /^<!-- section [a-z_]+ -->$/ { name = $3; print name >> (dir "/order") }
        name != "" { print > (dir "/" name ".md") }' "$results"
}

# write NAME...: the header, the sections just made (NAME..., newest first),
# then the old sections of the other names in their order.
write() {
    local name
    {
        header
        echo
        for name in "$@"; do cat "$out/$name.md"; done
        while read -r name; do
            [[ " $* " == *" $name "* ]] || cat "$out/old/$name.md"
        done < "$out/old/order"
    } > "$out/new"
    sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$out/new" > "$results"   # no blank lines at the end
}

names=()
for entry in "${benchmarks[@]}"; do names+=("$(field "$entry" 1)"); done
for name in "$@"; do
    [[ " ${names[*]} " == *" $name "* ]] || { echo "run_all.sh: no benchmark $name; there are: ${names[*]}" >&2; exit 1; }
done
chosen=()
for entry in "${benchmarks[@]}"; do
    if [ $# -eq 0 ] || [[ " $* " == *" $(field "$entry" 1) "* ]]; then chosen+=("$entry"); fi
done
cmake --workflow --preset default > /dev/null
split_old
done_names=()
for entry in "${chosen[@]}"; do
    run_section "$entry"
    done_names=("$(field "$entry" 1)" "${done_names[@]}")
    write "${done_names[@]}"
    echo "bench/RESULTS.md: $(field "$entry" 1) written"
done
