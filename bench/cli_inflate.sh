#!/usr/bin/env bash
# gzip input against the plain file, side by side in one run: the same
# rows plain, gzip-compressed (read by a build whose gzip goes through
# zlib and by one whose gzip goes through ISA-L) and zstd-compressed, in
# alternating runs so that the machine's load falls on all alike, with
# one job and four. Prints medians, the plain file's time over each
# compressed one's (1 = as fast), and peak RSS with one job. Every run
# must write the plain run's bytes.
# usage: bench/cli_inflate.sh ZLIB_BUILD ISAL_BUILD [RUNS] [ROWS]   (default: 9 runs, 10M rows)
#   ZLIB_BUILD: configured with -DRURAZIZ_ISAL=OFF; ISAL_BUILD: with ISA-L found
set -euo pipefail
zlib_tool=$1/ruraziz-host
isal_tool=$2/ruraziz-host
runs=${3:-9}
rows=${4:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/cli_timing.sh"

"$zlib_tool" --version | grep -q "gzip (zlib" || { echo "$zlib_tool does not inflate with zlib" >&2; exit 1; }
"$isal_tool" --version | grep -q "gzip (ISA-L" || { echo "$isal_tool does not inflate with ISA-L" >&2; exit 1; }
csv="$work/people.csv"
make_people_files "$2" "$rows"
where="age > 60 and city like 'San%'"
echo "filter --jobs N --where \"$where\"; $runs alternating runs each, medians in seconds; speed = plain / packed"
names=(plain gz-zlib gz-isal zst)
printf '%-6s' jobs
for name in "${names[@]}"; do printf ' %9s' "$name"; done
printf '   %s\n' "speed: gz-zlib gz-isal zst"
# The tool and the file of each column.
tool_of() { if [ "$1" = gz-zlib ]; then echo "$zlib_tool"; else echo "$isal_tool"; fi; }
file_of() { if [ "$1" = plain ]; then echo "$csv"; else echo "$csv.${1%%-*}"; fi; }
for jobs in 1 4; do
    for i in "${!names[@]}"; do : > "$work/t$i"; done
    for _ in $(seq "$runs"); do
        for i in "${!names[@]}"; do
            seconds "$(tool_of "${names[i]}")" filter --jobs "$jobs" --where "$where" "$(file_of "${names[i]}")" >> "$work/t$i"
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
        "$(/usr/bin/time -f %M "$(tool_of "$name")" filter --jobs 1 --where "$where" "$(file_of "$name")" 2>&1 > /dev/null | tail -n 1)"
done
