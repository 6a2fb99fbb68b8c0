#!/usr/bin/env bash
# Times two heatmap binaries in pairs on the same inputs, one run of each in turn, so that a
# busy minute falls on both alike, and prints the median wall time of each and their ratio:
#   bench/run_paired_bench.sh BEFORE AFTER [SIZE]
# The inputs, made once in BENCH_DATA (default /tmp/heatmap-bench): the SIZE x SIZE smooth
# text (default 8000), its float32 .npy, the text as a CSV and as a pandas CSV (a header over
# an index column) of 100 times as many rows as columns. The CSVs run with --fit=1000x1000.
# Each case runs on one thread and on every core; RUNS (default 7) pairs each. Every picture
# must be the same from both binaries: the script stops at the first that is not.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 BEFORE AFTER [SIZE]" >&2
    exit 2
fi
before=$(realpath "$1") after=$(realpath "$2")
size=${3:-8000}
cd "$(dirname "$0")/.."
runs=${RUNS:-7}
data=${BENCH_DATA:-/tmp/heatmap-bench}
all=$(nproc)
if [ ! -x build/bench/make_matrix ] || [ ! -x build/bench/make_npy ]; then
    cmake -S . -B build >/dev/null && cmake --build build -j 8 --target make_matrix make_npy >/dev/null
fi
mkdir -p "$data"
text=$data/smooth_$size.txt
[ -f "$text" ] || build/bench/make_matrix "$size" "$size" smooth >"$text"
[ -f "$data/smooth_$size.npy" ] || build/bench/make_npy <"$text" >"$data/smooth_$size.npy"
[ -f "$data/smooth_$size.csv" ] || tail -n +2 "$text" | tr ' ' ',' >"$data/smooth_$size.csv"
narrow=$((size / 13))
if [ ! -f "$data/pandas_$narrow.csv" ]; then
    build/bench/make_matrix $((narrow * 100)) "$narrow" smooth | tail -n +2 |
        awk -v n="$narrow" 'NR == 1 { for (i = 1; i <= n; i++) printf ",c%d", i; print "" }
                             { gsub(/ /, ","); print "r" NR - 1 "," $0 }' >"$data/pandas_$narrow.csv"
fi
cases=("$text" "$data/smooth_$size.npy" "-t --fit=1000x1000 $data/smooth_$size.csv"
    "-t --fit=1000x1000 $data/pandas_$narrow.csv")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one binary on one case and appends its wall time, from bash's clock, to a file.
timeOne() {
    local binary=$1 times=$2 start end
    shift 2
    start=$EPOCHREALTIME
    "$binary" "$@" "$work/$(basename "$times").bmp" >/dev/null 2>&1
    end=$EPOCHREALTIME
    echo "$end - $start" | bc >>"$times"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf "%-60s %10s %10s %7s\n" "case" "before s" "after s" "ratio"
for c in "${cases[@]}"; do
    for threads in 1 "$all"; do
        : >"$work/before" && : >"$work/after"
        for _ in $(seq "$runs"); do
            # shellcheck disable=SC2086
            timeOne "$before" "$work/before" $c -j "$threads"
            # shellcheck disable=SC2086
            timeOne "$after" "$work/after" $c -j "$threads"
        done
        if ! cmp -s "$work/before.bmp" "$work/after.bmp"; then
            echo "the pictures of $c -j $threads differ" >&2
            exit 1
        fi
        b=$(median "$work/before") a=$(median "$work/after")
        printf "%-60s %10.3f %10.3f %7.3f\n" "${c//$data\//} -j $threads" "$b" "$a" "$(echo "$a / $b" | bc -l)"
    done
done
