#!/usr/bin/env bash
# Times PngWriter on the pictures heatmap paints from generated data, at the settings that
# chose its defaults, and prints the rows of the tables in bench/README.md.
#   bench/run_png_bench.sh [SWEEP_SIZE [FULL_SIZE]]     default 4000 8000
# At SWEEP_SIZE, on smooth data (with noise): every filter at every level, and zlib's run-length
# and Huffman-only strategies, for indexed and true-colour files; on clean data (no noise) a
# subset. At FULL_SIZE, the candidates on both. RUNS (default 3) runs of each setting;
# BENCH_DATA for the files. The whole sweep takes about 40 minutes (level 9 true colour alone
# takes 30 s a run at 4000 x 4000).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
data=${BENCH_DATA:-/tmp/heatmap-bench}
sweep=${1:-4000}
full=${2:-8000}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF -DHEATMAP_PNG=ON >/dev/null
cmake --build build-bench -j 4 --target heatmap make_matrix png_encoding >/dev/null
mkdir -p "$data"

# The BMP that heatmap paints from the generated text of a square matrix: picture STYLE SIZE.
picture() {
    local text="$data/$1_$2x$2.txt" bmp="$data/$1_$2x$2.bmp"
    [ -f "$text" ] || build-bench/bench/make_matrix "$2" "$2" "$1" > "$text"
    [ -f "$bmp" ] || build-bench/heatmap "$text" "$bmp" >/dev/null
    echo "$bmp"
}

filters=(none sub up paeth all)
settings=()
for kind in indices truecolor; do
    for filter in "${filters[@]}"; do
        for level in 1 2 3 4 5 6 7 8 9; do settings+=("$kind:$filter:$level"); done
    done
    settings+=("$kind:average:1" "$kind:average:6")
    for filter in "${filters[@]}" average; do settings+=("$kind:$filter:1:rle"); done
    settings+=("$kind:sub:1:huffman" "$kind:up:1:huffman")
done
build-bench/bench/png_encoding "$(picture smooth "$sweep")" "$runs" "${settings[@]}"

echo
settings=()
for filter in "${filters[@]}" average; do
    for level in 1 3 6 9; do settings+=("indices:$filter:$level"); done
    settings+=("indices:$filter:1:rle")
done
settings+=(indices:up:1:huffman truecolor:up:1 truecolor:up:6 truecolor:sub:1:rle truecolor:up:1:rle truecolor:up:1:huffman)
build-bench/bench/png_encoding "$(picture clean "$sweep")" "$runs" "${settings[@]}"

candidates=(indexed:up:1:rle indices:up:1:rle indices:up:9:rle indices:up:1 indices:up:6 indices:sub:1:rle
            indices:average:1:rle truecolor:up:1:rle)
for style in smooth clean; do
    echo
    build-bench/bench/png_encoding "$(picture "$style" "$full")" "$runs" "${candidates[@]}"
done
