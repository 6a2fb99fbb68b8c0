#!/usr/bin/env bash
# Converts every example matrix into the PNG pictures the README shows, each with its colour
# bar, with heatmap itself, and paints a swatch of each colour map (a ramp of 256 values, 2048
# by 16 pixels). The bars need a build with FreeType and fontconfig, and DejaVu Sans.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-pictures -DHEATMAP_TESTS=OFF -DHEATMAP_BENCH=OFF >/dev/null
cmake --build build-pictures --target heatmap >/dev/null
# In DejaVu Sans whatever fontconfig would choose, so that the pictures are made again alike.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for text in examples/*.txt; do
    build-pictures/heatmap --format=png --colorbar --font="$font" "$text" "${text%.txt}.png"
done
build-pictures/heatmap --format=png --colorbar --font="$font" --log examples/decades.txt examples/decades-log.png
build-pictures/heatmap --format=png --scale=2 --colorbar --title="Two interfering waves" --colorbar-label=Height \
    --font="$font" examples/waves.txt examples/waves-colorbar.png
build-pictures/heatmap --format=png --labels --annotate --colorbar -c coolwarm --center=0 --font="$font" \
    examples/correlation.csv examples/correlation.png
mkdir -p examples/colormaps
ramp=$(seq -s ' ' 0 255)
for map in hot gray viridis magma inferno plasma cividis coolwarm; do
    printf '%s\n%s\n' "$ramp" "$ramp" |
        build-pictures/heatmap --table --format=png --colormap="$map" --scale=8 - "examples/colormaps/$map.png" 2>/dev/null
done
