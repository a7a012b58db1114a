#!/usr/bin/env bash
# Rebuilds bench/RESULTS.md: every benchmark in one run on this machine.
# usage: bench/run_all.sh            (from the top of the source tree)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset default > /dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# like_bench repeats itself in interleaved rounds (medians inside); the
# others are repeated here.
repetitions=5
build/bench/like_bench --benchmark_format=json > "$out/like.json"
build/bench/call_bench --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true \
    --benchmark_format=json > "$out/call.json"
counts=$(bench/count.sh build)
sounds_counts=$(bench/count.sh build sounds)
load=$(cut -d' ' -f1-3 /proc/loadavg)
cli=$(bench/cli_bench.sh build 5 1000000 10000000)
engines=$(bench/engines_bench.sh build 11 1000000)
engine_counts=$(bench/engines_count.sh build 100000)
sqlite_threads=$(build/bench/sqlite_threads 100000 20 5)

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
    echo "- Kernel: $(uname -sr); compiler: $(g++ --version | sed -n 1p)"
    echo "- Peers: SQLite $(pkg-config --modversion sqlite3), PCRE2 $(pkg-config --modversion libpcre2-8), RE2 (Debian $(dpkg-query -W -f='${Version}' libre2-dev 2>/dev/null || echo '?')), libstdc++ std::regex"
    echo
    echo "## Commands"
    echo
    echo '```'
    echo "build/bench/like_bench --benchmark_format=json"
    echo "build/bench/call_bench --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true --benchmark_format=json"
    echo "bench/count.sh build"
    echo "bench/count.sh build sounds"
    echo "bench/cli_bench.sh build 5 1000000 10000000"
    echo "bench/report.py like.json call.json"
    echo '```'
    echo
    echo "Load average when the run ended: $load (the machine is shared)."
    echo
    echo "Two kinds of subject. Long: texts of 8 to 200 bytes (seed 1234), mostly lower-case ASCII"
    echo "words and blanks, one in ten with characters outside ASCII, one in ten with trailing blanks,"
    echo "the workloads' texts planted now and then. Short: fields of a table (seed 4321), first names,"
    echo "last names and cities of about 7 bytes, a few outside ASCII, one in eight padded with"
    echo "blanks. Each kind comes in a set that fits in the second-level cache and one that does not."
    echo "Every contender was checked to give ruraziz's answer on every subject before it was timed."
    echo "ruraziz is called through slot 8 of the module loaded by the host runtime, with the"
    echo "runtime's services and pools and one request built beforehand (and, beside it, through"
    echo "the runtime's own rzh_like); PCRE2 16-bit runs on subjects converted once"
    echo "beforehand, so it compares the matcher alone; sqlite3_strglob gets subjects with their"
    echo "trailing blanks trimmed once beforehand."
    echo
    echo "The floor of a reusing call is the cheapest conversion of the subject, the runtime's own"
    echo "two passes called directly (one that finds an ASCII text's length, one that widens it,"
    echo "with SSE2 or, where the CPU has it, AVX2; the general decoder for the rest), followed by"
    echo "the module's own matcher on the units, with the escape text's conversion added where the"
    echo "workload has one; \"conversion alone\" and \"matcher alone\" are its two parts."
    echo
    echo "## LIKE instructions per call (callgrind)"
    echo
    echo "Instructions are repeatable where times are not: one pass over each second-level-sized"
    echo "set, divided by its subjects."
    echo
    echo "$counts"
    echo
    python3 bench/report.py "$out/like.json" "$out/call.json"
    echo
    echo "## Sounds-like instructions per call (callgrind)"
    echo
    echo "Slot 7 through the host runtime, one pass over 4000 pairs of made-up names per set,"
    echo "the benchmark's loop and the runtime's upper-casing service included: names drawn"
    echo "apart, pairs sharing their first letter, and pairs that sound alike."
    echo
    echo "$sounds_counts"
    echo
    echo "## Reading the LIKE figures"
    echo
    echo "- What lies between a reusing call and its floor is the contract itself: for each text"
    echo "  (the escape text, then the subject) two host calls, host_text_length then"
    echo "  host_text_widen, each through an entry (it reads the vector, tests the used flag and"
    echo "  jumps) into a service that tail-calls the conversion; and the module's reuse test and"
    echo "  buffer check. The conversions and the matcher themselves are the floor's. Short fields"
    echo "  and an escape text make that fixed part weigh most."
    echo "- Instruction counts and times can disagree: the counts are exact and repeatable, the"
    echo "  times are medians on a shared machine, where the sets beyond L2 also measure memory."
    echo "- Heap allocations are counted for every contender alike, by the benchmark's own"
    echo "  stand-ins for malloc and its kin. Mode 0 allocates the temporary slot, the record,"
    echo "  its two unit blocks and the nodes on every call; the runtime's pool takes one malloc"
    echo "  for each."
    echo "- The thread figures are only as good as the machine is idle: the load average above is"
    echo "  that of other work sharing it."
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
    echo "each engine's own LIKE and with the extension's \`ruraziz_like(x, p)\`, by"
    echo "\`bench/engines_bench.sh build 11 1000000\`: medians of eleven runs in one process (in SQLite"
    echo "both LIKEs in one process, their rounds interleaved), PostgreSQL without parallel workers."
    echo "Both answers are checked to agree before the timing."
    echo
    echo "$engines"
    echo
    echo "Instructions per row of the same queries over 100,000 rows, by \`bench/engines_count.sh build"
    echo "100000\`: callgrind over what sqlite3_step runs, and over what the executor of a single-user"
    echo "PostgreSQL backend runs; the last two columns split the extension's by object file."
    echo
    echo "$engine_counts"
    echo
    echo "## SQLite: connections in threads"
    echo
    echo "N connections in N threads, each with the extension loaded and 100,000 rows of its own, 20"
    echo "count queries each, by \`build/bench/sqlite_threads 100000 20 5\`: medians of five rounds,"
    echo "the two LIKEs' rounds interleaved; the last column divides rows by the threads' own"
    echo "processor time, which the machine's other work does not lower (load average: $load)."
    echo
    echo "$sqlite_threads"
    echo
    echo "## One host-call entry"
    echo
    echo '```'
    objdump -d --no-show-raw-insn build/ruraziz.so | awk '/<host_text_length>:/,/^$/'
    echo '```'
} > bench/RESULTS.md.new
mv bench/RESULTS.md.new bench/RESULTS.md
echo "bench/RESULTS.md written"
