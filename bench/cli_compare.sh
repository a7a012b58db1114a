#!/usr/bin/env bash
# ruraziz-host against itself, side by side in one run:
#  1. two builds (BASE, NEW) on the same plain CSV, with every query the
#     plain filter path runs (no function, ILIKE or decoding in it), runs
#     alternating so that the machine's load falls on both alike: medians
#     and NEW/BASE, and callgrind's instruction counts on a smaller file;
#  2. the same rows plain, gzip-compressed (read by BASE and by NEW, so
#     that two builds with other gzip inflaters compare them: zlib with
#     -DRURAZIZ_ISAL=OFF, ISA-L where it is found) and zstd-compressed (NEW),
#     in alternating runs: medians, the plain file's time over each
#     compressed one's, and peak RSS with one job;
#  3. NEW with the Unicode functions and ILIKE against the plain query.
# Every pair must write the same bytes.
# usage: bench/cli_compare.sh BASE_BUILD NEW_BUILD [RUNS] [ROWS]   (default: 7 runs, 10M rows)
set -euo pipefail
base=$1/ruraziz-host
new=$2/ruraziz-host
runs=${3:-7}
rows=${4:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/cli_timing.sh"

# Times two commands (the rest of the arguments, split at ::) in
# alternating runs; prints both medians and second/first, and fails when
# their outputs differ.
side_by_side() {
    local -a first=() second=()
    while [ "$1" != :: ]; do first+=("$1"); shift; done
    shift
    second=("$@")
    : > "$work/a"
    : > "$work/b"
    for _ in $(seq "$runs"); do
        seconds "${first[@]}" >> "$work/a"
        cp "$work/out" "$work/out-a"
        seconds "${second[@]}" >> "$work/b"
        cmp -s "$work/out" "$work/out-a" || { echo "the two commands wrote other bytes" >&2; exit 1; }
    done
    local a b
    a=$(median < "$work/a")
    b=$(median < "$work/b")
    printf '%8s %8s %7s\n' "$a" "$b" "$(ratio "$b" "$a")"
}

csv="$work/people.csv"
make_people_files "$2" "$rows"
echo "$runs alternating runs each, medians in seconds"

wheres=("age > 60 and city like 'San%'" "last =* 'Smith' or city like 'San%'" "id >= 0")
echo
echo "1. the plain filter path: NEW/BASE"
printf '%-38s %-6s %8s %8s %7s\n' query jobs BASE NEW ratio
for where in "${wheres[@]}"; do
    for jobs in 1 4; do
        printf '%-38s %-6s ' "$where" "$jobs"
        side_by_side "$base" filter --jobs "$jobs" --where "$where" "$csv" :: "$new" filter --jobs "$jobs" --where "$where" "$csv"
    done
done
if command -v valgrind > /dev/null; then
    small="$work/small.csv"
    head -n 200001 "$csv" > "$small"
    echo "instructions (callgrind, $(($(wc -l < "$small") - 1)) rows, --jobs 1):"
    for where in "${wheres[@]}"; do
        counts=()
        for tool in "$base" "$new"; do
            counts+=("$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" filter --jobs 1 --where "$where" "$small" 2>&1 > /dev/null |
                        awk '/Collected/ {print $NF}')")
        done
        printf '  %-36s BASE %12s  NEW %12s  ratio %s\n' "$where" "${counts[0]}" "${counts[1]}" "$(ratio "${counts[1]}" "${counts[0]}")"
    done
fi

echo
# The inflater a build's tool reads gzip with, as its --version names it.
inflater() { "$1" --version | sed -n 's/.*gzip (\([^)]*\)).*/\1/p'; }
echo "2. compressed input: the plain file's time over each compressed one's (1 = as fast); gzip read by"
echo "   BASE ($(inflater "$base")) and by NEW ($(inflater "$new")), the rest by NEW"
names=(plain gz-base gz-new zst)
tool_of() { if [ "$1" = gz-base ]; then echo "$base"; else echo "$new"; fi; }
file_of() { case $1 in plain) echo "$csv" ;; zst) echo "$csv.zst" ;; *) echo "$csv.gz" ;; esac; }
printf '%-6s' jobs
for name in "${names[@]}"; do printf ' %9s' "$name"; done
printf '   %s\n' "speed: gz-base  gz-new     zst"
for jobs in 1 4; do
    for i in "${!names[@]}"; do : > "$work/t$i"; done
    for _ in $(seq "$runs"); do
        for i in "${!names[@]}"; do
            seconds "$(tool_of "${names[i]}")" filter --jobs "$jobs" --where "${wheres[0]}" "$(file_of "${names[i]}")" >> "$work/t$i"
            if [ "$i" = 0 ]; then cp "$work/out" "$work/expected"
            else cmp -s "$work/out" "$work/expected" || { echo "${names[i]} wrote other bytes" >&2; exit 1; }; fi
        done
    done
    medians=()
    for i in "${!names[@]}"; do medians+=("$(median < "$work/t$i")"); done
    printf '%-6s' "$jobs"
    for m in "${medians[@]}"; do printf ' %9s' "$m"; done
    printf '   %13s %7s %7s\n' "$(ratio "${medians[0]}" "${medians[1]}")" "$(ratio "${medians[0]}" "${medians[2]}")" \
        "$(ratio "${medians[0]}" "${medians[3]}")"
done
echo "peak RSS, --jobs 1 (/usr/bin/time):"
for name in "${names[@]}"; do
    printf '  %-8s %6s KiB\n' "$name" \
        "$(/usr/bin/time -f %M "$(tool_of "$name")" filter --jobs 1 --where "${wheres[0]}" "$(file_of "$name")" 2>&1 > /dev/null | tail -n 1)"
done

echo
echo "3. the functions and ILIKE, NEW: their time over the plain query's"
printf '%-58s %-6s %8s %8s %7s\n' query jobs plain with ratio
pairs=("city like 'San%'" "city ilike 'san%'"
       "last =* 'Smith'" "unaccent(last) =* 'Smith'"
       "city = 'Boston'" "lower(city) = 'boston'")
for ((i = 0; i < ${#pairs[@]}; i += 2)); do
    for jobs in 1 4; do
        printf '%-58s %-6s ' "${pairs[i]} / ${pairs[i + 1]}" "$jobs"
        "$new" filter --jobs "$jobs" --count --where "${pairs[i]}" "$csv" > "$work/plain-count"
        "$new" filter --jobs "$jobs" --count --where "${pairs[i + 1]}" "$csv" > "$work/with-count"
        : > "$work/a"
        : > "$work/b"
        for _ in $(seq "$runs"); do
            seconds "$new" filter --jobs "$jobs" --where "${pairs[i]}" "$csv" >> "$work/a"
            seconds "$new" filter --jobs "$jobs" --where "${pairs[i + 1]}" "$csv" >> "$work/b"
        done
        a=$(median < "$work/a")
        b=$(median < "$work/b")
        printf '%8s %8s %7s  (kept %s and %s rows)\n' "$a" "$b" "$(ratio "$b" "$a")" "$(cat "$work/plain-count")" "$(cat "$work/with-count")"
    done
done
