#!/usr/bin/env bash
# Times heatmap beside the from_chars yardstick and the plain >> converter on the same
# generated files, and prints a table of medians and ratios.
#   bench/run_bench.sh [SIZE...]      sizes of square matrices, default 4000 8000
# RUNS (default 5) runs of heatmap and the yardstick, alternating; PLAIN_RUNS (default 3) of
# the plain converter; STYLE (default smooth) for the generator; BENCH_DATA for the files.
# Wall time and peak RSS come from /usr/bin/time (Debian package: time).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
plainRuns=${PLAIN_RUNS:-3}
style=${STYLE:-smooth}
data=${BENCH_DATA:-/tmp/heatmap-bench}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4000 8000)

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF >/dev/null
cmake --build build-bench -j 8 --target heatmap from_chars_probe plain_converter make_matrix >/dev/null
mkdir -p "$data"

# Prints "seconds peak-KiB" for one run of the command.
measure() {
    local out
    out=$(mktemp)
    /usr/bin/time -f "%e %M" -o "$out" "$@" >/dev/null 2>&1
    cat "$out"
    rm -f "$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '| cells | text MB | from_chars probe s | heatmap s | ratio | heatmap peak RSS MiB | bound MiB | plain >> s | plain / probe |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for size in "${sizes[@]}"; do
    text="$data/${style}_${size}x${size}.txt"
    [ -f "$text" ] || build-bench/bench/make_matrix "$size" "$size" "$style" > "$text"
    bmp="$data/out_${size}.bmp"
    probe=() heat=() rss=() plain=()
    for ((r = 0; r < runs; r++)); do
        read -r t _ < <(measure build-bench/bench/from_chars_probe "$text"); probe+=("$t")
        rm -f "$bmp"
        read -r t m < <(measure build-bench/heatmap "$text" "$bmp"); heat+=("$t"); rss+=("$m")
    done
    for ((r = 0; r < plainRuns; r++)); do
        read -r t _ < <(measure build-bench/bench/plain_converter "$text" "$bmp"); plain+=("$t")
    done
    p=$(printf '%s\n' "${probe[@]}" | median)
    h=$(printf '%s\n' "${heat[@]}" | median)
    m=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
    q=$(printf '%s\n' "${plain[@]}" | median)
    mb=$(awk -v b="$(stat -c %s "$text")" 'BEGIN { printf "%.0f", b / 1e6 }')
    awk -v n="$size" -v mb="$mb" -v p="$p" -v h="$h" -v m="$m" -v q="$q" 'BEGIN {
        printf "| %d x %d | %s | %.2f | %.2f | %.2f | %.0f | %.0f | %.2f | %.1f |\n",
               n, n, mb, p, h, h / p, m / 1024, (7 * n * n) / 1048576 + 16, q, q / p }'
done
