#!/usr/bin/env bash
# What --tiles costs: the pyramid of the smooth SIZE x SIZE matrix on every core against its
# single PNG, in runs one after the other so that both see the same machine, with the medians
# of each side's wall time and CPU time (user + system) and their ratio; then a BIG x BIG
# matrix written by bench/fit_matrix straight into a pipe, made into a pyramid, with the time
# and peak memory /usr/bin/time -v gives (Debian package: time).
#   bench/run_tiles_bench.sh [SIZE [RUNS [BIG]]]     default 8000 5 40000
# BIG=0 leaves the pipe out. BENCH_DATA for the files (default /tmp/heatmap-bench); the big
# run writes about 7 bytes a cell there (values files, tiles, and the spool while it runs), and
# everything it wrote is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-8000}
runs=${2:-5}
big=${3:-40000}
data=${BENCH_DATA:-/tmp/heatmap-bench}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF -DHEATMAP_PNG=ON >/dev/null
cmake --build build-bench -j 4 --target heatmap make_matrix fit_matrix >/dev/null
mkdir -p "$data"
text="$data/smooth_${size}x${size}.txt"
[ -f "$text" ] || build-bench/bench/make_matrix "$size" "$size" smooth >"$text"
times="$data/tiles_times.txt"
pyramid="$data/tiles_out"
: >"$times"

# The old pyramid is removed before the clock starts: --force would remove it inside the run.
TIMEFORMAT='%3R %3U %3S'
for run in $(seq "$runs"); do
    for side in png tiles; do
        rm -rf "$pyramid"
        if [ "$side" = png ]; then
            { time build-bench/heatmap "$text" "$data/tiles_single.png" >/dev/null 2>&1; } 2>"$data/one_time.txt"
        else
            { time build-bench/heatmap --tiles "$text" "$pyramid" >/dev/null 2>&1; } 2>"$data/one_time.txt"
        fi
        echo "$side $(cat "$data/one_time.txt")" >>"$times"
    done
done
files=$(find "$pyramid" -type f | wc -l)
bytes=$(du -sm "$pyramid" | cut -f1)
rm -rf "$pyramid" "$data/tiles_single.png"

# The median of a column (2: wall, 3: user + system) of one side's lines.
median() {
    awk -v side="$1" -v column="$2" '$1 == side { print column == 2 ? $2 : $3 + $4 }' "$times" | sort -g |
        awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "$size x $size, medians of $runs alternating runs on $(nproc) CPUs ($files files, $bytes MB in the pyramid):"
for column in 2 3; do
    png=$(median png "$column")
    tiles=$(median tiles "$column")
    awk -v what="$([ "$column" = 2 ] && echo wall || echo CPU)" -v png="$png" -v tiles="$tiles" \
        'BEGIN { printf "  %-4s  %.3f s the PNG, %.3f s the pyramid: %.2f x\n", what, png, tiles, tiles / png }'
done

[ "$big" -gt 0 ] || exit 0
echo
echo "$big x $big from a pipe; free before: $(df -h --output=avail "$data" | tail -1)"
generator=build-bench/bench/fit_matrix
start=$EPOCHREALTIME
"$generator" "$big" "$big" 100 100 mean "$data/tiles_bins.txt" >/dev/null
end=$EPOCHREALTIME
echo "  the generator alone, into /dev/null: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"
rm -rf "$pyramid"
"$generator" "$big" "$big" 100 100 mean "$data/tiles_bins.txt" |
    /usr/bin/time -v -o "$data/tiles_time.txt" build-bench/heatmap --tiles - "$pyramid" >/dev/null
grep -E "Elapsed|User time|System time|Maximum resident" "$data/tiles_time.txt" | sed 's/^\s*/  /'
echo "  $(find "$pyramid" -type f | wc -l) files, $(du -sm "$pyramid" | cut -f1) MB"
rm -rf "$pyramid" "$data/tiles_bins.txt" "$data/tiles_time.txt"
