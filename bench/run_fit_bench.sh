#!/usr/bin/env bash
# Times heatmap's full-size picture against --fit on the same matrix, on one thread and on
# every core, and prints a table of medians.
#   bench/run_fit_bench.sh [SIZE [BOX]]      a square '%.7g' matrix, default 8000; BOX 1920x1080
# RUNS (default 5) rounds; each round times, in turn, the full picture and the fit at -j 1, then
# both at every core, so that a busy minute falls on all of them alike. BENCH_DATA (default
# /tmp/heatmap-bench) for the text, generated once (bench/make_matrix SIZE SIZE smooth) and
# reused. Wall time from bash's clock, CPU time and peak RSS from /usr/bin/time (Debian
# package: time). Every fit must be byte for byte the one -j 1 made.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
size=${1:-8000}
box=${2:-1920x1080}
data=${BENCH_DATA:-/tmp/heatmap-bench}
all=$(nproc)

if [ ! -x /usr/bin/time ]; then
    echo "run_fit_bench.sh: /usr/bin/time is missing (apt-get install time)" >&2
    exit 1
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF >/dev/null
cmake --build build-bench -j 6 --target heatmap make_matrix >/dev/null
mkdir -p "$data"
heatmap=build-bench/heatmap
text="$data/smooth_${size}x${size}.txt"
[ -f "$text" ] || { build-bench/bench/make_matrix "$size" "$size" smooth > "$text.partial"; mv "$text.partial" "$text"; }

# Runs the command; sets seconds (wall), cpu (user + system) and kib (peak RSS).
seconds=0 cpu=0 kib=0
measure() {
    local out start end user sys
    out=$(mktemp)
    start=$EPOCHREALTIME
    /usr/bin/time -f "%M %U %S" -o "$out" "$@" >/dev/null
    end=$EPOCHREALTIME
    read -r kib user sys < <(tail -1 "$out")
    rm -f "$out"
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

cat "$text" > /dev/null
"$heatmap" -j 1 --fit="$box" "$text" "$data/fit_reference.bmp" > /dev/null
declare -A wall=() cpus=() peak=()
kinds=("full 1" "fit 1" "full $all" "fit $all")
for kind in "${kinds[@]}"; do wall[$kind]="" cpus[$kind]="" peak[$kind]=0; done
echo "load before: $(uptime)"
for ((r = 0; r < runs; r++)); do
    for kind in "${kinds[@]}"; do
        read -r what threads <<< "$kind"
        options=()
        [ "$what" = fit ] && options=(--fit="$box")
        rm -f "$data/out.bmp"
        measure "$heatmap" -j "$threads" "${options[@]}" "$text" "$data/out.bmp"
        if [ "$what" = fit ] && ! cmp -s "$data/out.bmp" "$data/fit_reference.bmp"; then
            echo "run_fit_bench.sh: --fit on $threads threads painted another picture than on one" >&2
            exit 1
        fi
        wall[$kind]+="$seconds " cpus[$kind]+="$cpu "
        [ "$kib" -gt "${peak[$kind]}" ] && peak[$kind]=$kib
    done
done
rm -f "$data/out.bmp" "$data/fit_reference.bmp"
echo "load after: $(uptime)"
echo
echo "| picture | threads | wall s | CPU s | peak RSS MiB |"
echo "|---|---|---|---|---|"
for kind in "${kinds[@]}"; do
    read -r what threads <<< "$kind"
    label="$size x $size"
    [ "$what" = fit ] && label="--fit=$box"
    printf '| %s | %s | %.3f | %.2f | %.0f |\n' "$label" "$threads" "$(printf '%s\n' ${wall[$kind]} | median)" \
        "$(printf '%s\n' ${cpus[$kind]} | median)" "$(awk -v k="${peak[$kind]}" 'BEGIN { print k / 1024 }')"
done
