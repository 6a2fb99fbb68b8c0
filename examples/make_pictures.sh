#!/usr/bin/env bash
# Converts every example matrix with heatmap and turns each BMP it wrote into a PNG for the
# README (code hosts and browsers show PNG everywhere). Needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-pictures -DHEATMAP_TESTS=OFF >/dev/null
cmake --build build-pictures --target heatmap >/dev/null
for text in examples/*.txt; do
    name=${text%.txt}
    build-pictures/heatmap "$text" "$name.bmp"
    convert "$name.bmp" "$name.png"
    rm "$name.bmp"
done
