#!/usr/bin/env python3
"""Converts a few matrices with heatmap and decodes the pictures with independent readers
(Pillow, and ImageMagick when it is installed), comparing every pixel with colours computed
here from the colour scale's rule. Exits 77 (skipped) when Pillow is missing."""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from decimal import Decimal, ROUND_HALF_UP

try:
    from PIL import Image
except ImportError:
    print("Pillow is not installed; skipping")
    sys.exit(77)


def f32(x):
    """x rounded to single precision (a double operation rounded once more is the float one)."""
    return struct.unpack("f", struct.pack("f", x))[0]


def four_places(numerator, denominator):
    exact = (Decimal(numerator) / Decimal(denominator)).quantize(Decimal("0.0001"), rounding=ROUND_HALF_UP)
    return f32(float(exact))


TABLE = ([(four_places(k + 1, 96), 0.0, 0.0) for k in range(96)]
         + [(1.0, four_places(k - 95, 96), 0.0) for k in range(96, 192)]
         + [(1.0, 1.0, four_places(k - 191, 64)) for k in range(192, 256)])


def expected_pixels(values):
    flat = [v for row in values for v in row]
    lo, hi = min(flat), max(flat)
    pixels = []
    for row in values:
        line = []
        for v in row:
            if hi > lo:
                index = int(f32(f32(f32(v - lo) / f32(hi - lo)) * 255.0))
            else:
                index = 0
            line.append(tuple(int(f32(c * 255.0)) for c in TABLE[index]))
        pixels.append(line)
    return pixels


def matrices():
    rng = random.Random(7)
    yield "counting", [[1, 2, 3], [4, 5, 6]]
    yield "single", [[42]]
    for width in range(1, 6):   # every row padding
        yield "width%d" % width, [[rng.uniform(-50, 50) for _ in range(width)] for _ in range(3)]
    yield "field", [[float("%.7g" % (rng.gauss(0, 1e3))) for _ in range(37)] for _ in range(23)]


def decode_with_imagemagick(path):
    convert = shutil.which("convert", path="/usr/bin")
    if convert is None:
        return None
    run = subprocess.run([convert, path, "-depth", "8", "ppm:-"], capture_output=True, check=True)
    if run.stderr:
        raise AssertionError("ImageMagick complained about %s: %s" % (path, run.stderr.decode()))
    data = run.stdout
    fields = data.split(maxsplit=4)   # P6 width height maxval pixels
    width, height = int(fields[1]), int(fields[2])
    raster = data[len(data) - 3 * width * height:]
    return [[tuple(raster[3 * (r * width + c):3 * (r * width + c) + 3]) for c in range(width)]
            for r in range(height)]


def main():
    heatmap = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, values in matrices():
            text_path = os.path.join(work, name + ".txt")
            bmp_path = os.path.join(work, name + ".bmp")
            with open(text_path, "w") as text:
                text.write("%d %d\n" % (len(values), len(values[0])))
                for row in values:
                    text.write(" ".join(repr(v) for v in row) + "\n")
            subprocess.run([heatmap, text_path, bmp_path], check=True, capture_output=True)
            values32 = [[f32(float(v)) for v in row] for row in values]
            want = expected_pixels(values32)
            with Image.open(bmp_path) as picture:
                rgb = picture.convert("RGB")
                got = [[rgb.getpixel((c, r)) for c in range(rgb.width)] for r in range(rgb.height)]
            if got != want:
                print("%s: Pillow decodes other pixels than expected" % name)
                failures += 1
            magick = decode_with_imagemagick(bmp_path)
            if magick is not None and magick != want:
                print("%s: ImageMagick decodes other pixels than expected" % name)
                failures += 1
            print("%s: %d x %d checked%s" % (name, len(values), len(values[0]),
                                             "" if magick is None else " (Pillow and ImageMagick)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
