#!/usr/bin/env bash
# Times heatmap's PNG files against its BMP files of the same input, on every core and on one,
# and prints the table in bench/README.md, "PNG on every core".
#   bench/run_png_threads_bench.sh [SIZE...]      sizes of square matrices, default 4000 8000
# RUNS (default 5) rounds; each round runs the BMP and the PNG conversion in turn, on every core
# and then with --threads 1, so that a busy minute falls on both alike. BASELINE=PROGRAM adds an
# older heatmap (one built from an earlier commit) to every round, for its PNG times and size.
# STYLES (default smooth clean) for the generator; BENCH_DATA (default /tmp/heatmap-bench) for
# the files. Wall time from bash's clock around each run; CPU time (user + system) and peak RSS
# from /usr/bin/time. Every PNG file must be byte for byte the one --threads 1 wrote: the script
# stops at the first that is not.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
read -r -a styles <<< "${STYLES:-smooth clean}"
data=${BENCH_DATA:-/tmp/heatmap-bench}
baseline=${BASELINE:-}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4000 8000)

if [ ! -x /usr/bin/time ]; then
    echo "run_png_threads_bench.sh: /usr/bin/time is missing (apt-get install time)" >&2
    exit 1
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF -DHEATMAP_PNG=ON >/dev/null
cmake --build build-bench -j 6 --target heatmap make_matrix >/dev/null
mkdir -p "$data"
heatmap=build-bench/heatmap

# Runs the command and sets `seconds` (wall), `cpu` (user + system seconds) and `kib` (peak RSS).
seconds=0 cpu=0 kib=0
measure() {
    local out start end user sys
    out=$(mktemp)
    start=$EPOCHREALTIME
    if ! /usr/bin/time -f "%M %U %S" -o "$out" "$@" >/dev/null 2>"$out.err"; then
        echo "run_png_threads_bench.sh: $* failed:" >&2
        cat "$out.err" >&2
        exit 1
    fi
    end=$EPOCHREALTIME
    rm -f "$out.err"
    read -r kib user sys < <(tail -1 "$out")
    rm -f "$out"
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# The programs and formats of a round, each as NAME:PROGRAM:THREADS:FORMAT.
kinds=("bmp:$heatmap:0:bmp" "png:$heatmap:0:png" "bmp1:$heatmap:1:bmp" "png1:$heatmap:1:png")
[ -z "$baseline" ] || kinds+=("old:$baseline:0:png" "old1:$baseline:1:png")

echo "load before: $(uptime)"
echo "| style | cells | what | threads | wall s | CPU s | peak MiB | file bytes | wall / BMP's |"
echo "|---|---|---|---|---|---|---|---|---|"
for size in "${sizes[@]}"; do
    for style in "${styles[@]}"; do
        text="$data/${style}_${size}x${size}.txt"
        [ -f "$text" ] || { build-bench/bench/make_matrix "$size" "$size" "$style" > "$text.partial" && mv "$text.partial" "$text"; }
        reference="$data/png_reference_${size}.png"
        cat "$text" > /dev/null
        "$heatmap" --threads 1 --format=png "$text" "$reference" > /dev/null
        declare -A times=() cpus=() peak=() bytes=()
        for kind in "${kinds[@]}"; do times[${kind%%:*}]="" cpus[${kind%%:*}]="" peak[${kind%%:*}]=0; done
        for ((r = 0; r < runs; r++)); do
            for kind in "${kinds[@]}"; do
                IFS=: read -r name program threads format <<< "$kind"
                out="$data/png_bench_out.$format"
                rm -f "$out"
                if [ "$threads" = 0 ]; then measure "$program" --format="$format" "$text" "$out"
                else measure "$program" --threads "$threads" --format="$format" "$text" "$out"; fi
                if [ "$program" = "$heatmap" ] && [ "$format" = png ] && ! cmp -s "$reference" "$out"; then
                    echo "run_png_threads_bench.sh: $name wrote another PNG file than --threads 1" >&2
                    exit 1
                fi
                times[$name]+="$seconds " cpus[$name]+="$cpu "
                [ "$kib" -gt "${peak[$name]}" ] && peak[$name]=$kib
                bytes[$name]=$(stat -c %s "$out")
                rm -f "$out"
            done
        done
        bmpWall=$(printf '%s\n' ${times[bmp]} | median)
        bmp1Wall=$(printf '%s\n' ${times[bmp1]} | median)
        for kind in "${kinds[@]}"; do
            IFS=: read -r name program threads format <<< "$kind"
            wall=$(printf '%s\n' ${times[$name]} | median)
            against=$bmpWall
            [ "$threads" = 1 ] && against=$bmp1Wall
            label=$format
            [ "$program" = "$heatmap" ] || label="$format, baseline"
            printf '| %s | %s x %s | %s | %s | %.3f | %.2f | %.0f | %s | %.2f |\n' "$style" "$size" "$size" "$label" \
                "$([ "$threads" = 0 ] && nproc || echo 1)" "$wall" "$(printf '%s\n' ${cpus[$name]} | median)" \
                "$(awk -v k="${peak[$name]}" 'BEGIN { print k / 1024 }')" "${bytes[$name]}" \
                "$(awk -v a="$wall" -v b="$against" 'BEGIN { print a / b }')"
        done
        unset times cpus peak bytes
        rm -f "$reference"
    done
done
echo "load after: $(uptime)"
