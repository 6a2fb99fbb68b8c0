#!/usr/bin/env bash
# A matrix of more cells than any BMP can hold, written by bench/fit_matrix straight into a
# pipe, converted with --fit, and compared byte for byte with the picture of its bins worked
# out by the generator (exact: integers, whose bins' sums a double holds).
#   bench/run_fit_pipe.sh [ROWS COLUMNS [WIDTH HEIGHT [REDUCE]]]   default 40000 40000 2000 2000 mean
# THREADS (default: every core) for heatmap; BENCH_DATA (default /tmp/heatmap-bench) for the
# bins and the pictures. Prints the time and peak memory /usr/bin/time -v gives for heatmap
# alone (Debian package: time); the generator is timed apart, writing to /dev/null.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-40000} columns=${2:-40000} width=${3:-2000} height=${4:-2000} reduce=${5:-mean}
data=${BENCH_DATA:-/tmp/heatmap-bench}
threads=${THREADS:-$(nproc)}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF >/dev/null
cmake --build build-bench -j 6 --target heatmap fit_matrix >/dev/null
mkdir -p "$data"
generator=build-bench/bench/fit_matrix
heatmap=build-bench/heatmap

start=$EPOCHREALTIME
"$generator" "$rows" "$columns" "$width" "$height" "$reduce" "$data/bins.txt" > /dev/null
end=$EPOCHREALTIME
echo "the generator alone, into /dev/null: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"

"$generator" "$rows" "$columns" "$width" "$height" "$reduce" "$data/bins.txt" |
    /usr/bin/time -v -o "$data/time.txt" "$heatmap" -j "$threads" --fit="${width}x${height}" --reduce="$reduce" - "$data/fit.bmp"
grep -E "Elapsed|User time|System time|Maximum resident" "$data/time.txt"
"$heatmap" -t "$data/bins.txt" "$data/bins.bmp" > /dev/null
if cmp "$data/fit.bmp" "$data/bins.bmp"; then
    echo "the picture is the picture of the bins, byte for byte"
else
    echo "run_fit_pipe.sh: the picture is not that of the bins" >&2
    exit 1
fi
rm -f "$data/fit.bmp" "$data/bins.bmp" "$data/bins.txt" "$data/time.txt"
