#!/usr/bin/env python3
"""Writes matrices the way numpy and spreadsheets write them, converts each with
heatmap --table, reads the same file with numpy, and compares every pixel of the picture
(decoded by Pillow) with the colour worked out here from numpy's cells: the scale's rule in
single precision for values, mid grey for missing cells. Exits 77 (skipped) when numpy or
Pillow is missing."""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from PIL import Image
except ImportError:
    print("numpy or Pillow is not installed; skipping")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from decode_check import TABLE  # noqa: E402  the scale's 256 colours, from its rule

GREY = (128, 128, 128)


def expected_pixels(cells):
    """cells: float32 2-D array with NaN for missing cells."""
    finite = cells[~np.isnan(cells)]
    lo, hi = np.float32(finite.min()), np.float32(finite.max())
    pixels = []
    for row in cells:
        line = []
        for v in row:
            if np.isnan(v):
                line.append(GREY)
                continue
            index = 0
            if hi > lo:   # each step rounded to float32, as numpy's float32 scalars do
                index = int(np.float32(np.float32(np.float32(v - lo) / np.float32(hi - lo)) * np.float32(255)))
            line.append(tuple(int(np.float32(c) * np.float32(255)) for c in TABLE[index]))
        pixels.append(line)
    return pixels


def cases(rng):
    """(name, file text, heatmap options, numpy's reading of the text as float32)."""
    field = rng.normal(0, 100, (23, 31))

    def saved(array, **options):
        path = os.path.join(work, "numpy.txt")
        np.savetxt(path, array, **options)
        with open(path) as f:
            return f.read()

    text = saved(field)
    yield "numpy_default", text, [], np.loadtxt(text.splitlines()).astype(np.float32)
    ints = (field * 10).astype(int)
    text = saved(ints, fmt="%d")
    yield "numpy_integers", text, [], np.loadtxt(text.splitlines()).astype(np.float32)
    text = saved(field, header="23 31")
    yield "numpy_header", text, [], np.loadtxt(text.splitlines()).astype(np.float32)

    holes = field.copy()
    holes[rng.random(holes.shape) < 0.1] = np.nan
    text = saved(holes, delimiter=",", fmt="%.6g")
    yield "numpy_csv_nan", text, [], np.genfromtxt(text.splitlines(), delimiter=",").astype(np.float32)

    # A spreadsheet's export: a header row, a label column, CRLF, empty and NA cells.
    lines = ["name," + ",".join("c%d" % k for k in range(field.shape[1]))]
    for r, row in enumerate(holes):
        cells = ["" if np.isnan(v) else ("NA" if (r + k) % 7 == 0 else "%.5f" % v) for k, v in enumerate(row)]
        lines.append("row %d," % r + ",".join(cells))
    text = "\r\n".join(lines) + "\r\n"
    want = np.genfromtxt(text.splitlines(), delimiter=",", skip_header=1, missing_values=["", "NA"],
                         usecols=range(1, field.shape[1] + 1)).astype(np.float32)
    yield "spreadsheet_csv", text, ["--skip-columns=1"], want

    # Semicolons and decimal commas, as European spreadsheets write them.
    lines = [";".join(("%.4f" % v).replace(".", ",") for v in row) for row in field]
    text = "\n".join(lines) + "\n"
    want = np.genfromtxt([l.replace(",", ".") for l in lines], delimiter=";").astype(np.float32)
    yield "semicolons_decimal_commas", text, ["--decimal-comma"], want

    text = saved(field, delimiter="\t", fmt="%.8e")
    yield "tabs", text, [], np.genfromtxt(text.splitlines(), delimiter="\t").astype(np.float32)


def main():
    heatmap = sys.argv[1]
    failures = 0
    rng = np.random.default_rng(11)
    for name, text, options, want in cases(rng):
        text_path = os.path.join(work, name + ".txt")
        bmp_path = os.path.join(work, name + ".bmp")
        with open(text_path, "w", newline="") as f:
            f.write(text)
        run = subprocess.run([heatmap, "--table", *options, text_path, bmp_path], capture_output=True, text=True)
        if run.returncode != 0:
            print("%s: heatmap failed (%d): %s%s" % (name, run.returncode, run.stdout, run.stderr))
            failures += 1
            continue
        with Image.open(bmp_path) as picture:
            rgb = picture.convert("RGB")
            got = [[rgb.getpixel((c, r)) for c in range(rgb.width)] for r in range(rgb.height)]
        expected = expected_pixels(want)
        if got != expected:
            bad = next((r, c) for r in range(len(expected)) for c in range(len(expected[0]))
                       if r >= len(got) or c >= len(got[r]) or got[r][c] != expected[r][c])
            print("%s: pixel %s is %s, numpy's cell %r gives %s" % (name, bad, got[bad[0]][bad[1]] if bad[0] < len(got) and bad[1] < len(got[0]) else None,
                                                                   want[bad], expected[bad[0]][bad[1]]))
            failures += 1
            continue
        missing = int(np.isnan(want).sum())
        said = "%d of %d cells" % (missing, want.size)
        if missing and said not in run.stderr:
            print("%s: standard error does not count the missing cells: %r" % (name, run.stderr))
            failures += 1
        print("%s: %d x %d checked, %d missing" % (name, want.shape[0], want.shape[1], missing))
    return 1 if failures else 0


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as work:
        sys.exit(main())
