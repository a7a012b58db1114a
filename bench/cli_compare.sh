#!/usr/bin/env bash
# ruraziz-host against itself, side by side in one run:
#  1. two builds (BASE, NEW) on the same plain CSV, with every query the
#     plain filter path runs (no function, ILIKE or decoding in it), runs
#     alternating so that the machine's load falls on both alike: medians
#     and NEW/BASE, and callgrind's instruction counts on a smaller file;
#  2. NEW on the same rows plain, gzip- and zstd-compressed: medians and
#     the compressed file's speed as a share of the plain file's;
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
    echo "instructions (callgrind, 200000 rows, --jobs 1):"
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
echo "2. compressed input, NEW: the plain file's time over the compressed file's (1 = as fast)"
printf '%-10s %-6s %8s %8s %7s\n' input jobs plain packed speed
for packed in "$csv.gz" "$csv.zst"; do
    for jobs in 1 4; do
        printf '%-10s %-6s ' "${packed##*.}" "$jobs"
        line=$(side_by_side "$new" filter --jobs "$jobs" --where "${wheres[0]}" "$csv" :: "$new" filter --jobs "$jobs" --where "${wheres[0]}" "$packed")
        read -r plain_time packed_time _ <<< "$line"
        printf '%8s %8s %7s\n' "$plain_time" "$packed_time" "$(ratio "$plain_time" "$packed_time")"
    done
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
