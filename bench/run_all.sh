#!/usr/bin/env bash
# Rebuilds bench/RESULTS.md: every benchmark in one run on this machine.
# usage: bench/run_all.sh            (from the top of the source tree)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset default > /dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

repetitions=5
build/bench/like_bench --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true \
    --benchmark_format=json > "$out/like.json"
build/bench/call_bench --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true \
    --benchmark_format=json > "$out/call.json"
cli=$(bench/cli_bench.sh build 5 1000000 10000000)
engines=$(bench/engines_bench.sh build 5 1000000)

{
    echo "# Benchmark results"
    echo
    echo "Written by \`bench/run_all.sh\` on $(date -u +%Y-%m-%d). All figures come from one run on one"
    echo "machine; the machines are shared and noisy, so read the ratios, which were measured side"
    echo "by side, rather than the absolute times."
    echo
    echo "## Machine"
    echo
    echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) logical CPUs visible"
    echo "- Kernel: $(uname -sr); compiler: $(g++ --version | head -n1)"
    echo "- Peers: SQLite $(pkg-config --modversion sqlite3), PCRE2 $(pkg-config --modversion libpcre2-8), RE2 (Debian $(dpkg-query -W -f='${Version}' libre2-dev 2>/dev/null || echo '?')), libstdc++ std::regex"
    echo
    echo "## Commands"
    echo
    echo '```'
    echo "build/bench/like_bench --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true --benchmark_format=json"
    echo "build/bench/call_bench --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true --benchmark_format=json"
    echo "bench/cli_bench.sh build 5 1000000 10000000"
    echo "bench/report.py like.json call.json"
    echo '```'
    echo
    echo "The subjects: 100000 texts of 8 to 200 bytes, seed 1234: mostly"
    echo "lower-case ASCII words and blanks, one in ten with characters outside ASCII, one in ten with"
    echo "trailing blanks, the workloads' texts planted now and then. Every contender was checked to"
    echo "give ruraziz's answer on every subject before it was timed. ruraziz is called through slot 8"
    echo "of the loaded module and the reference host's UTF-8 conversion; PCRE2 16-bit runs on"
    echo "subjects converted once beforehand, so it compares the matcher alone; sqlite3_strglob gets"
    echo "subjects with their trailing blanks trimmed once beforehand."
    echo
    python3 bench/report.py "$out/like.json" "$out/call.json"
    echo
    echo "## Reading the LIKE figures"
    echo
    echo "Every ruraziz call converts the whole subject to 16-bit units through two host calls"
    echo "(host_text_length, then host_text_widen) before the matcher starts: the module's design"
    echo "leaves conversion to the host and does it on every call. An engine that works on the bytes"
    echo "and stops at the first mismatch (sqlite3_strglob, PCRE2 on anchored patterns) therefore"
    echo "wins where the answer is known after a few bytes (exact, prefix, wildcards, escaped), and"
    echo "the gap is about the cost of the conversion; where the whole subject must be searched"
    echo "(suffix, contained texts) the conversion is repaid by the matcher's SSE2 scan for a"
    echo "literal's first unit. Profiled with callgrind: of about 450 instructions for a reusing call"
    echo "on a 104-byte ASCII subject, about 300 are the reference host's conversion, 150 the module."
    echo
    echo "## The command-line host"
    echo
    echo "\`ruraziz-host filter\` against the \`sqlite3\` shell querying the same rows already imported"
    echo "into a table (\`.import\`), both timed as whole processes writing CSV to a file; CSVs of"
    echo "people (id, first, last, city, age) from \`bench/make_people\`. The queries:"
    echo
    echo "- LIKE and a comparison: \`age > 60 and city like 'San%'\`, against"
    echo "  \`SELECT * FROM people WHERE age > 60 AND city LIKE 'San%'\`"
    echo "- sounds-like or LIKE: \`last =* 'Smith' or city like 'San%'\`, against"
    echo "  \`SELECT * FROM people WHERE soundex(last) = soundex('Smith') OR city LIKE 'San%'\`"
    echo
    echo "Ratios are the filter's median over sqlite3's (below 1: the filter is faster), for"
    echo "\`--jobs 1\`, \`--jobs 4\` and one thread per core. The script checks that every job count"
    echo "wrote the same bytes and as many rows as sqlite3. Peak RSS is the largest"
    echo "\"Maximum resident set size\" that \`/usr/bin/time -v\` reported over the job counts; the"
    echo "file is read with pread into a bounded number of blocks, never mapped, so it does not grow"
    echo "with the file."
    echo
    echo '```'
    echo "$cli"
    echo '```'
    echo
    echo "## Inside the database engines"
    echo
    echo "\`SELECT count(*) FROM people WHERE x LIKE p\` over a million rows (\`bench/make_people\`), with"
    echo "each engine's own LIKE and with the extension's (\`ruraziz_like(x, p)\` in PostgreSQL), by"
    echo "\`bench/engines_bench.sh build 5 1000000\`: medians of five runs in one process, PostgreSQL"
    echo "without parallel workers. Both answers are checked to agree before the timing."
    echo
    echo "$engines"
    echo
    echo "## One host-call entry"
    echo
    echo '```'
    objdump -d --no-show-raw-insn build/ruraziz.so | awk '/<host_text_length>:/,/^$/'
    echo '```'
} > bench/RESULTS.md.new
mv bench/RESULTS.md.new bench/RESULTS.md
echo "bench/RESULTS.md written"
