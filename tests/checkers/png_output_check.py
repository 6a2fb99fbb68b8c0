#!/usr/bin/env python3
"""Converts matrices to BMP and to PNG in runs that differ only by --format=png, and decodes
both with Pillow and, where installed, ImageMagick: the PNG must hold the BMP's pixels exactly
where it is opaque, missing cells transparent unless --missing-color is given (in a true-colour
file too, through a colour key, whose colour is then no one's to compare), and pngcheck (where
installed) must find no error. Exits 77 (skipped) when Pillow is missing."""
import os
import random
import shutil
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    print("Pillow is not installed; skipping")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from decode_check import decode_with_imagemagick  # noqa: E402


def cases(rng):
    """(name, table text, options)."""
    for width in range(1, 10):
        yield "width%d" % width, [[rng.uniform(-5, 5) for _ in range(width)] for _ in range(3)], []
    yield "one_cell", [[7.0]], []
    field = [[rng.gauss(0, 1) for _ in range(13)] for _ in range(11)]
    for name in ("hot", "gray", "viridis", "magma", "inferno", "plasma", "cividis", "coolwarm"):
        yield "map_" + name, field, ["--colormap=" + name]
    holes = [[v if rng.random() > 0.15 else None for v in row] for row in field]
    yield "missing_transparent", holes, []
    yield "missing_coloured", holes, ["--missing-color=00ff7f"]
    yield "missing_scaled", holes, ["--scale=3", "-c", "viridis"]
    # Every entry used and a missing cell: no palette fits, so true colour.
    ramp = [[float(k) for k in range(256)], [None] + [float(k) for k in range(255)]]
    yield "every_entry_and_missing", ramp, ["--colormap=gray"]
    yield "log", [[10 ** rng.uniform(-3, 3) for _ in range(9)] for _ in range(7)], ["--log", "--scale=2"]
    # Files of many of the pieces the rows are deflated in (256 KiB of rows each), cut inside
    # a row: indexed, with missing cells transparent, and true colour.
    large = [[rng.gauss(0, 1) + 0.01 * i for _ in range(400)] for i in range(300)]
    yield "many_pieces", large, ["--scale=3"]
    yield "many_pieces_missing", [[v if rng.random() > 0.01 else None for v in row] for row in large], ["--scale=3"]
    yield "every_entry_and_missing_in_pieces", ramp, ["--colormap=gray", "--scale=40"]


def rgb_of(path):
    with Image.open(path) as picture:
        return picture.convert("RGB").tobytes(), picture.size


def main():
    heatmap = sys.argv[1]
    pngcheck = shutil.which("pngcheck")
    failures = 0
    for name, rows, options in cases(random.Random(3)):
        text = os.path.join(work, name + ".txt")
        with open(text, "w") as f:
            for row in rows:
                f.write(" ".join("nan" if v is None else "%.9g" % v for v in row) + "\n")
        bmp, png = os.path.join(work, name + ".bmp"), os.path.join(work, name + ".png")
        bmp_run = subprocess.run([heatmap, "-t", *options, text, bmp], capture_output=True, text=True)
        png_run = subprocess.run([heatmap, "-t", "--format=png", *options, text, png], capture_output=True, text=True)
        problems = []
        if bmp_run.returncode or png_run.returncode or bmp_run.stdout != png_run.stdout:
            problems.append("the runs differ: %r %r" % (bmp_run, png_run))
        else:
            want = rgb_of(bmp)
            with Image.open(png) as picture:
                alpha = picture.convert("RGBA").getchannel("A").tobytes()
            # The colour under a transparent pixel is no one's: only the opaque ones compare.
            opaque = lambda rgb: bytes(b for k in range(len(alpha)) if alpha[k] for b in rgb[3 * k:3 * k + 3])
            if opaque(rgb_of(png)[0]) != opaque(want[0]) or rgb_of(png)[1] != want[1]:
                problems.append("Pillow reads other pixels")
            magick = decode_with_imagemagick(png)
            flat = None if magick is None else bytes(b for row in magick for p in row for b in p)
            if flat is not None and opaque(flat) != opaque(want[0]):
                problems.append("ImageMagick reads other pixels")
            missing = any(v is None for row in rows for v in row)
            transparent = missing and not any(o.startswith("--missing-color") for o in options)
            if (0 in alpha) != transparent:
                problems.append("transparency is %s" % ("missing" if transparent else "where none belongs"))
            if pngcheck:
                check = subprocess.run([pngcheck, png], capture_output=True, text=True)
                if check.returncode != 0:
                    problems.append("pngcheck: " + check.stdout.strip())
        print("%s: %s" % (name, "; ".join(problems) if problems else "the BMP's pixels"))
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as work:
        sys.exit(main())
