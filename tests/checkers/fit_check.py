#!/usr/bin/env python3
"""Converts matrices with heatmap --fit and compares every pixel with one worked out here from
numpy's block reductions of the same floats, independently of the program:
- the bins: the matrix padded with NaN to whole bins of k x k cells, k = max(ceil(R / H),
  ceil(C / W)) of the picture's R x C (transposed with --transpose), each bin's cells reduced
  in float64 by nansum, nanmean, nanmax or nanmin, then rounded to float32; a bin without a
  value, or whose sum is NaN (infinities of both signs), is missing;
- the picture: the bins transposed (--transpose), then upside down (--origin=lower), each
  painted as scale_check.py paints a cell, the scale's ends the bins' range;
- the lines: the range of the cells, then "Scale:" with the bins' range.
The rule for where numpy may differ: max, min and sums of integers are exact, every pixel and
both lines; a mean or a sum of fractional values is the sum of the same floats in another
order (numpy adds pairwise), which may round differently, so there each pixel's entry may
differ by one and the scale's ends by a few parts in ten million. Each matrix is converted on
one thread and on four (its text is several blocks long): the same bytes. Counts texts and
tables, with missing cells, whole missing bins and partial edge bins. Exits 77 (skipped) when
numpy or Pillow is missing."""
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
from scale_check import entry, table  # noqa: E402  the scale's rule and the colour tables

F = np.float32
GREY = (128, 128, 128)


def bins_of(cells, k, how):
    rows, columns = cells.shape
    down, across = -(-rows // k), -(-columns // k)
    padded = np.full((down * k, across * k), np.nan, dtype=np.float64)
    padded[:rows, :columns] = cells
    blocks = padded.reshape(down, k, across, k).transpose(0, 2, 1, 3).reshape(down, across, k * k)
    count = (~np.isnan(blocks)).sum(axis=2)
    with np.errstate(invalid="ignore", divide="ignore"):
        if how in ("sum", "mean"):
            result = np.nansum(blocks, axis=2)
            if how == "mean":
                result = result / np.maximum(count, 1)
        else:
            filled = np.where(np.isnan(blocks), -np.inf if how == "max" else np.inf, blocks)
            result = filled.max(axis=2) if how == "max" else filled.min(axis=2)
    result[count == 0] = np.nan
    return result.astype(np.float32)


def fit_side(rows, columns, box, transpose):
    width, height = box
    down, across = (columns, rows) if transpose else (rows, columns)
    return max(-(-down // height), -(-across // width))


def g(value):
    value = float(value)
    if np.isinf(value):
        return "-Infinity" if value < 0 else "Infinity"
    return "%g" % value


def entry_of(v, low, high):
    """scale_check's entry; where an end is infinite (the max of a bin that holds infinity),
    every value strictly between the ends gets entry 0."""
    if np.isinf(low) or np.isinf(high):
        return 255 if high > low and v >= high else 0
    return entry(v, low, high)


def entries_of(picture, low, high):
    return [[-1 if np.isnan(v) else entry_of(v, low, high) for v in row] for row in picture]


def write_text(path, cells, counts):
    with open(path, "w") as f:
        if counts:
            f.write("%d %d\n" % cells.shape)
        for row in cells:
            f.write(" ".join("nan" if np.isnan(v) else "%.9g" % v for v in row) + "\n")


def check(heatmap, work, path, cells, box, how, transpose, lower, counts, exact):
    """Returns a line of what differed, or None."""
    args = ["--fit=%dx%d" % box, "--reduce=" + how] + (["--transpose"] if transpose else []) + \
        (["--origin=lower"] if lower else []) + ([] if counts else ["-t"])
    pictures = []
    for threads in ("1", "4"):
        out = os.path.join(work, "out-%s.bmp" % threads)
        run = subprocess.run([heatmap, "-j", threads] + args + [path, out], capture_output=True, text=True)
        if run.returncode != 0:
            return "heatmap failed: " + run.stdout + run.stderr
        pictures.append((run.stdout, open(out, "rb").read(), out))
    if pictures[0][:2] != pictures[1][:2]:
        return "one thread and four differ"
    stdout, _, bmp = pictures[0]
    k = fit_side(cells.shape[0], cells.shape[1], box, transpose)
    bins = bins_of(cells, k, how)
    picture = bins.T if transpose else bins
    if lower:
        picture = picture[::-1]
    values, cell_values = bins[~np.isnan(bins)], cells[~np.isnan(cells)]
    cells_range = (F(cell_values.min()), F(cell_values.max()))
    # Bins of nothing but missing values have no range: the scale is the cells'.
    low, high = (F(values.min()), F(values.max())) if values.size else cells_range
    lines = stdout.splitlines()
    range_line = "Min: %s Max: %s" % (g(cells_range[0]), g(cells_range[1]))
    if lines[:2] != ["UNIX", range_line]:
        return "the range line: %r where numpy's is %r" % (lines[1:2], range_line)
    scale = lines[2].split() if len(lines) > 2 else []
    if (low, high) == cells_range:
        if scale:
            return "a scale line, %r, where numpy's ends are the range" % lines[2]
    elif exact and scale != ["Scale:", g(low), g(high)]:
        return "the scale line: %r where numpy's ends are %s %s" % (lines[2:3], g(low), g(high))
    elif not exact and (len(scale) != 3 or not np.allclose([float(scale[1]), float(scale[2])], [low, high],
                                                           rtol=1e-5, atol=0)):
        return "the scale line: %r where numpy's ends are %s %s" % (lines[2:3], g(low), g(high))
    index = {c: e for e, c in enumerate(table("hot", False))}
    with Image.open(bmp) as decoded:
        got = decoded.convert("RGB")
    if got.size != (picture.shape[1], picture.shape[0]):
        return "a picture of %s where numpy's bins make %s" % (got.size, picture.shape[::-1])
    want = entries_of(picture, low, high)
    for r in range(picture.shape[0]):
        for c in range(picture.shape[1]):
            pixel = got.getpixel((c, r))
            have = -1 if pixel == GREY else index.get(pixel)
            if have is None or (have == -1) != (want[r][c] == -1) or abs(have - want[r][c]) > (0 if exact else 1):
                return "pixel (%d, %d): entry %s where numpy's bin %r has %d" % (r, c, have, float(picture[r, c]),
                                                                              want[r][c])
    return None


def matrices(rng):
    """(name, cells, counts text?, whole numbers?), each text a few blocks of the workers long."""
    integers = rng.integers(-500, 500, (600, 800)).astype(np.float64)
    yield "integers", integers, True, True
    fractions = np.array(rng.normal(0, 100, (401, 503)), dtype=np.float32).astype(np.float64)
    yield "fractions", fractions, True, False
    holes = rng.integers(-50, 50, (613, 577)).astype(np.float64)
    holes[rng.random(holes.shape) < 0.2] = np.nan
    holes[100:160, 200:290] = np.nan                # whole bins of missing cells
    holes[5, 7], holes[5, 8] = np.inf, -np.inf      # a bin whose sum is no number
    yield "holes", holes, False, True
    wide = rng.integers(0, 9, (3, 5000)).astype(np.float64)
    yield "wide", wide, False, True


def main():
    heatmap = sys.argv[1]
    rng = np.random.default_rng(11)
    boxes = [(40, 30), (13, 17), (7, 1), (1, 1), (64, 64)]
    failures = runs = 0
    for name, cells, counts, whole in matrices(rng):
        path = os.path.join(work, name + ".txt")
        write_text(path, cells, counts)
        for n, how in enumerate(("mean", "sum", "max", "min")):
            for orientation in (n % 2, 2 + (n + 1) % 2):   # each orientation twice a matrix
                transpose, lower = orientation & 1 == 1, orientation & 2 == 2
                box = boxes[(n + orientation + len(name)) % len(boxes)]
                if name == "holes" and box[0] * box[1] < 10:
                    box = (40, 30)   # bins of both infinities only: the range of the program's own quirk
                label = "%s --fit=%dx%d --reduce=%s%s%s" % (name, box[0], box[1], how,
                                                             " --transpose" if transpose else "",
                                                             " --origin=lower" if lower else "")
                exact = whole or how in ("max", "min")
                problem = check(heatmap, work, path, cells, box, how, transpose, lower, counts, exact)
                runs += 1
                if problem:
                    print("%s: %s" % (label, problem))
                    failures += 1
    print("%d conversions, %d unlike numpy's bins" % (runs, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as work:
        sys.exit(main())
