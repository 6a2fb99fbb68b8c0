#!/usr/bin/env bash
# Times the inputs of other formats against their yardsticks on the same matrix, and prints
# the tables in bench/README.md ("Other inputs"):
#   - the smooth '%.7g' text, and the same floats as a float32 .npy file, on every core;
#   - the text gzip- and zstd-compressed, against decompressing it alone (gzip -dc, zstd -dc).
#   bench/run_inputs_bench.sh [SIZE]      the side of the square matrix, default 8000
# RUNS (default 7) alternating rounds; BENCH_DATA (default /tmp/heatmap-bench) for the files,
# which are made once and reused; PICTURES (default BENCH_DATA) for the pictures, such as
# /dev/shm. Each picture is written as a new file: the one before is removed untimed, as in
# run_threads_bench.sh. Wall time from bash's clock, CPU time and peak RSS from
# /usr/bin/time; medians of the rounds. Every picture must be byte for byte the text's.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-7}
size=${1:-8000}
data=${BENCH_DATA:-/tmp/heatmap-bench}
pictures=${PICTURES:-$data}
if [ ! -x /usr/bin/time ]; then
    echo "run_inputs_bench.sh: /usr/bin/time is missing (apt-get install time)" >&2
    exit 1
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF >/dev/null
cmake --build build-bench -j 6 --target heatmap make_matrix make_npy >/dev/null
mkdir -p "$data"
heatmap=build-bench/heatmap

text="$data/smooth_${size}x${size}.txt"
[ -f "$text" ] || build-bench/bench/make_matrix "$size" "$size" smooth >"$text"
[ -f "$text.npy" ] || build-bench/bench/make_npy <"$text" >"$text.npy"
[ -f "$text.gz" ] || gzip -6 -c "$text" >"$text.gz"
[ -f "$text.zst" ] || zstd -q -3 -c "$text" >"$text.zst"

# Runs the command, output to /dev/null, and prints "wall user sys peakKiB".
measure() {
    local out start end
    out=$(mktemp)
    start=$EPOCHREALTIME
    /usr/bin/time -f "%U %S %M" -o "$out" "$@" >/dev/null 2>&1 || { echo "run_inputs_bench.sh: $* failed" >&2; exit 1; }
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" '{ printf "%.4f %s %s %s\n", b - a, $1, $2, $3 }' "$out"
    rm -f "$out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

declare -A wall user sys peak
names=(text npy gzip gunzip zstd unzstd)
for ((r = 0; r < runs; r++)); do
    for name in "${names[@]}"; do
        rm -f "$pictures/$name.bmp"   # a fresh picture each time, as run_threads_bench.sh writes them
        case $name in
            text) m=$(measure "$heatmap" "$text" "$pictures/text.bmp") ;;
            npy) m=$(measure "$heatmap" "$text.npy" "$pictures/npy.bmp") ;;
            gzip) m=$(measure "$heatmap" "$text.gz" "$pictures/gzip.bmp") ;;
            gunzip) m=$(measure sh -c "gzip -dc '$text.gz' >/dev/null") ;;
            zstd) m=$(measure "$heatmap" "$text.zst" "$pictures/zstd.bmp") ;;
            unzstd) m=$(measure sh -c "zstd -q -dc '$text.zst' >/dev/null") ;;
        esac
        read -r w u s k <<<"$m"
        wall[$name]+="$w " user[$name]+="$u " sys[$name]+="$s "
        [ "${peak[$name]:-0}" -ge "$k" ] || peak[$name]=$k
    done
    for picture in npy gzip zstd; do
        cmp -s "$pictures/text.bmp" "$pictures/$picture.bmp" || { echo "run_inputs_bench.sh: the $picture picture differs" >&2; exit 1; }
    done
done
med() { tr ' ' '\n' <<<"$1" | grep . | median; }
printf '| input | wall s | user s | sys s | peak MiB | ratio | to |\n|---|---|---|---|---|---|---|\n'
row() {
    local name=$1 label=$2 against=$3 againstLabel=$4
    local w; w=$(med "${wall[$name]}")
    local ratio="" ; [ -z "$against" ] || ratio=$(awk -v a="$w" -v b="$(med "${wall[$against]}")" 'BEGIN { printf "%.2f", a / b }')
    awk -v l="$label" -v w="$w" -v u="$(med "${user[$name]}")" -v s="$(med "${sys[$name]}")" -v k="${peak[$name]}" \
        -v r="$ratio" -v t="$againstLabel" 'BEGIN { printf "| %s | %.3f | %.2f | %.2f | %.0f | %s | %s |\n", l, w, u, s, k / 1024, r, t }'
}
row text "'%.7g' text, $(($(stat -c %s "$text") / 1000000)) MB" "" ""
row npy "float32 .npy, $(($(stat -c %s "$text.npy") / 1000000)) MB" text "the text"
row gunzip "gzip -dc alone" "" ""
row gzip "the text gzip -6, $(($(stat -c %s "$text.gz") / 1000000)) MB" gunzip "gzip -dc"
row unzstd "zstd -dc alone" "" ""
row zstd "the text zstd -3, $(($(stat -c %s "$text.zst") / 1000000)) MB" unzstd "zstd -dc"
