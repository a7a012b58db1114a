# Timing helpers of the command-line benchmarks, sourced by them; $work
# is the caller's scratch directory.

# Runs a command with its output in $work/out; prints the seconds it took.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" > "$work/out"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
