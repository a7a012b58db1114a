# Timing helpers of the benchmarks, sourced by them; $work is the
# caller's scratch directory.

# Runs a command with its output in $work/out; prints the seconds it took.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" > "$work/out"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The rows of bench/make_people (from the build in $1, $2 rows) plain,
# gzip- and zstd-compressed: $work/people.csv, .csv.gz, .csv.zst; then the
# machine and the files in two lines.
make_people_files() {
    local csv="$work/people.csv"
    "$1/bench/make_people" "$2" > "$csv"
    gzip -6 -c "$csv" > "$csv.gz"
    zstd -q -3 -c "$csv" > "$csv.zst"
    echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), load $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "$2 rows, $(stat -c %s "$csv") bytes ($(stat -c %s "$csv.gz") gzip -6, $(stat -c %s "$csv.zst") zstd -3)"
}
# $1 / $2 to three places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
