#!/usr/bin/env bash
# What --colorbar adds to a whole conversion: runs of heatmap without it and with it, one after
# the other so that both see the same machine, and the medians of each side's wall time and CPU
# time (user + system), with the ratio.
#   bench/run_colorbar_bench.sh [SIZE [RUNS [FORMAT]]]     default 8000 5 bmp
# BENCH_DATA for the files (default /tmp/heatmap-bench); the matrix is make_matrix's smooth style.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-8000}
runs=${2:-5}
format=${3:-bmp}
data=${BENCH_DATA:-/tmp/heatmap-bench}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF >/dev/null
cmake --build build-bench -j 4 --target heatmap make_matrix >/dev/null
mkdir -p "$data"
text="$data/smooth_${size}x${size}.txt"
[ -f "$text" ] || build-bench/bench/make_matrix "$size" "$size" smooth >"$text"
times="$data/colorbar_times.txt"
: >"$times"

TIMEFORMAT='%3R %3U %3S'
for run in $(seq "$runs"); do
    for side in plain colorbar; do
        options=(-f "$format")
        [ "$side" = colorbar ] && options+=(--colorbar)
        { time build-bench/heatmap "${options[@]}" "$text" "$data/colorbar_out.$format" >/dev/null 2>&1; } 2>"$data/one_time.txt"
        echo "$side $(cat "$data/one_time.txt")" >>"$times"
    done
done

# The median of a column (2: wall, 3: user + system) of one side's lines.
median() {
    awk -v side="$1" -v column="$2" '$1 == side { print column == 2 ? $2 : $3 + $4 }' "$times" | sort -g |
        awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "$size x $size, $format, medians of $runs alternating runs on $(nproc) CPUs:"
for column in 2 3; do
    plain=$(median plain "$column")
    bar=$(median colorbar "$column")
    awk -v what="$([ "$column" = 2 ] && echo wall || echo CPU)" -v plain="$plain" -v bar="$bar" \
        'BEGIN { printf "  %-4s  %.3f s without, %.3f s with --colorbar: %+.1f%%\n", what, plain, bar, 100 * (bar / plain - 1) }'
done
