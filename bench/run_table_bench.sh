#!/usr/bin/env bash
# Times --table against the counts mode on the same matrices: the counts file, the same values
# without the counts line, and the same with commas between fields. Prints medians and ratios.
#   bench/run_table_bench.sh [SIZE...]      sizes of square matrices, default 4000
# RUNS (default 9) alternating runs of each; STYLE (default smooth); BENCH_DATA for the files.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-9}
style=${STYLE:-smooth}
data=${BENCH_DATA:-/tmp/heatmap-bench}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4000)

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF >/dev/null
cmake --build build-bench -j 8 --target heatmap make_matrix >/dev/null
mkdir -p "$data"

seconds() { /usr/bin/time -f "%e" -o "$data/time" "$@" >/dev/null 2>&1; cat "$data/time"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '| cells | counts s | --table, blanks s | ratio | --table, commas s | ratio |\n|---|---|---|---|---|---|\n'
for size in "${sizes[@]}"; do
    counts="$data/${style}_${size}x${size}.txt"
    [ -f "$counts" ] || build-bench/bench/make_matrix "$size" "$size" "$style" > "$counts"
    blanks="$data/${style}_${size}x${size}_table.txt"
    commas="$data/${style}_${size}x${size}.csv"
    [ -f "$blanks" ] || tail -n +2 "$counts" > "$blanks"
    [ -f "$commas" ] || tr ' ' ',' < "$blanks" > "$commas"
    a=() b=() c=()
    for ((r = 0; r < runs; r++)); do
        a+=("$(seconds build-bench/heatmap "$counts" "$data/out.bmp")")
        b+=("$(seconds build-bench/heatmap --table "$blanks" "$data/out.bmp")")
        c+=("$(seconds build-bench/heatmap --table "$commas" "$data/out.bmp")")
    done
    ta=$(printf '%s\n' "${a[@]}" | median) tb=$(printf '%s\n' "${b[@]}" | median) tc=$(printf '%s\n' "${c[@]}" | median)
    awk -v n="$size" -v a="$ta" -v b="$tb" -v c="$tc" 'BEGIN {
        printf "| %d x %d | %.3f | %.3f | %.2f | %.3f | %.2f |\n", n, n, a, b, b / a, c, c / a }'
done
