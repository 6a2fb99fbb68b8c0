#!/usr/bin/env bash
# Times heatmap on 1, 2, 4, 8 and every core beside the floor (cat) and the from_chars
# yardstick, for each style of number, and prints a table of medians and ratios to the probe.
#   bench/run_threads_bench.sh [SIZE...]      sizes of square matrices, default 4000 8000
# RUNS (default 5) rounds; each round times cat, the probe and heatmap at each thread count in
# turn, so that a busy minute falls on all of them alike. STYLES (default smooth integers
# exponents long numpy fixed) for the generator; BENCH_DATA (default /tmp/heatmap-bench) for the
# files, which are generated once and reused. KEEP_DATA=0 deletes each text file after its row.
# Wall time comes from bash's clock around each run, peak RSS from /usr/bin/time (Debian
# package: time). Every picture must be byte for byte the one --threads 1 painted from the same
# file: the script stops at the first that is not.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
read -r -a styles <<< "${STYLES:-smooth integers exponents long numpy fixed}"
data=${BENCH_DATA:-/tmp/heatmap-bench}
keep=${KEEP_DATA:-1}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4000 8000)
all=$(nproc)
threads=(1 2 4 8 "$all")

if [ ! -x /usr/bin/time ]; then
    echo "run_threads_bench.sh: /usr/bin/time is missing (apt-get install time)" >&2
    exit 1
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHEATMAP_TESTS=OFF >/dev/null
cmake --build build-bench -j 6 --target heatmap from_chars_probe make_matrix >/dev/null
mkdir -p "$data"
heatmap=build-bench/heatmap
probe=build-bench/bench/from_chars_probe

# Runs the command and sets `seconds` (wall, from bash's clock: /usr/bin/time's %e has only
# two decimals, too few for a run of 50 ms) and `kib`, `user` and `sys` from /usr/bin/time.
seconds=0 kib=0 user=0 sys=0
measure() {
    local out start end
    out=$(mktemp)
    start=$EPOCHREALTIME
    if ! /usr/bin/time -f "%M %U %S" -o "$out" "$@" >/dev/null 2>"$out.err"; then
        echo "run_threads_bench.sh: $* failed:" >&2
        cat "$out.err" >&2
        exit 1
    fi
    end=$EPOCHREALTIME
    rm -f "$out.err"
    read -r kib user sys < <(tail -1 "$out")
    rm -f "$out"
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Rough bytes per value of each style, to see that the disk holds a file before writing it.
bytesPerValue() {
    case $1 in
        integers) echo 6 ;; smooth | clean) echo 10 ;; exponents) echo 14 ;;
        long) echo 20 ;; fixed) echo 18 ;; numpy) echo 26 ;; *) echo 26 ;;
    esac
}

generate() {   # style size file
    local need free
    need=$(( $2 * $2 * $(bytesPerValue "$1") / 1024 + 3 * $2 * $2 * 4 / 1024 + 1048576 ))
    free=$(df -Pk "$data" | awk 'NR == 2 { print $4 }')
    if [ "$free" -lt "$need" ]; then
        echo "run_threads_bench.sh: $data has $((free / 1024)) MiB free, $1 at $2 x $2 needs about $((need / 1024)) MiB" >&2
        exit 1
    fi
    build-bench/bench/make_matrix "$2" "$2" "$1" > "$3.partial"
    mv "$3.partial" "$3"
}

head="| style | cells | text MB | cat s | probe s"
rule="|---|---|---|---|---"
for t in "${threads[@]}"; do head+=" | -j $t s"; rule+="|---"; done
for t in "${threads[@]}"; do head+=" | -j $t / probe"; rule+="|---"; done
head+=" | peak MiB, -j 1 | bound | peak MiB, -j $all | bound |"
rule+="|---|---|---|---|"
cpuRows=""
echo "load before: $(uptime)"
echo "$head"
echo "$rule"
for size in "${sizes[@]}"; do
    for style in "${styles[@]}"; do
        text="$data/${style}_${size}x${size}.txt"
        [ -f "$text" ] || generate "$style" "$size" "$text"
        reference="$data/reference_${size}.bmp"
        bmp="$data/out_${size}.bmp"
        # Warm the page cache and the binaries, and paint the picture every run must repeat.
        cat "$text" > /dev/null
        "$probe" "$text" > /dev/null
        rm -f "$reference"
        "$heatmap" --threads 1 "$text" "$reference" > /dev/null
        cats=() probes=()
        declare -A times=() peak=() cpu=()
        for t in "${threads[@]}"; do times[$t]="" peak[$t]=0 cpu[$t]=""; done
        for ((r = 0; r < runs; r++)); do
            measure cat "$text"; cats+=("$seconds")
            measure "$probe" "$text"; probes+=("$seconds")
            for t in "${threads[@]}"; do
                rm -f "$bmp"
                measure "$heatmap" --threads "$t" "$text" "$bmp"
                if ! cmp -s "$reference" "$bmp"; then
                    echo "run_threads_bench.sh: heatmap --threads $t $text painted another picture than --threads 1" >&2
                    cmp "$reference" "$bmp" >&2 || true
                    exit 1
                fi
                times[$t]+="$seconds "
                cpu[$t]+="$user+$sys "
                [ "$kib" -gt "${peak[$t]}" ] && peak[$t]=$kib
            done
        done
        rm -f "$bmp"
        c=$(printf '%s\n' "${cats[@]}" | median)
        p=$(printf '%s\n' "${probes[@]}" | median)
        mb=$(awk -v b="$(stat -c %s "$text")" 'BEGIN { printf "%.0f", b / 1e6 }')
        row="| $style | $size x $size | $mb | $(printf '%.3f' "$c") | $(printf '%.3f' "$p")"
        ratios=""
        for t in "${threads[@]}"; do
            h=$(printf '%s\n' ${times[$t]} | median)
            row+=" | $(printf '%.3f' "$h")"
            ratios+=" | $(awk -v h="$h" -v p="$p" 'BEGIN { printf "%.2f", h / p }')"
        done
        row+="$ratios"
        for t in 1 "$all"; do
            row+=$(awk -v k="${peak[$t]}" -v n="$size" -v t="$t" 'BEGIN {
                printf " | %.0f | %.0f", k / 1024, 7 * n * n / 1048576 + 16 + 4 * t }')
        done
        echo "$row |"
        cpuRow="| $style | $size x $size"
        for t in 1 "$all"; do
            for field in 1 2; do
                cpuRow+=" | $(printf '%s\n' ${cpu[$t]} | cut -d+ -f$field | median)"
            done
        done
        cpuRows+="$cpuRow |"$'\n'
        unset times peak cpu
        [ "$keep" = 1 ] || rm -f "$text"
    done
    rm -f "$data/reference_${size}.bmp"
done
echo "load after: $(uptime)"
echo
echo "CPU time of heatmap, medians of the same runs:"
echo
echo "| style | cells | -j 1 user s | -j 1 sys s | -j $all user s | -j $all sys s |"
echo "|---|---|---|---|---|---|"
printf '%s' "$cpuRows"
