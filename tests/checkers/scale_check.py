#!/usr/bin/env python3
"""Converts random matrices with heatmap's colour options and compares every pixel with one
worked out here, independently of the program:
- the scale's ends: the data's range, --min/--max as given, --clip from numpy's percentile
  (method 'lower' for the low end, 'higher' for the high end) of the finite values, --center
  as the ends c - d and c + d, --log as numpy's log10 in float64 rounded to float32;
- the entry: trunc(float32(float32(float32(v - low) / float32(high - low)) * 255)), each step
  in float32 as numpy's float32 scalars compute it, 0 below the low end, 255 from the high end
  on (matplotlib's Normalize would bin by 256 and in float64: a different rule, so only its
  tables are taken from it);
- the colours: matplotlib.colormaps[NAME](entry, bytes=True), reversed for --reverse, the
  missing colour for NaN and (with --log) values not above zero;
- --scale N: the one-pixel picture enlarged by Pillow with nearest neighbour.
Exits 77 (skipped) when numpy, matplotlib or Pillow is missing."""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import matplotlib
    from PIL import Image
except ImportError:
    print("numpy, matplotlib or Pillow is not installed; skipping")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from decode_check import TABLE  # noqa: E402  the hot scale, from its rule

F = np.float32


def table(name, reverse):
    if name == "hot":
        entries = [tuple(int(F(c) * F(255)) for c in TABLE[k]) for k in range(256)]
    else:
        cmap = matplotlib.colormaps[name] if hasattr(matplotlib, "colormaps") else matplotlib.cm.get_cmap(name)
        entries = [tuple(int(x) for x in cmap(k, bytes=True)[:3]) for k in range(256)]
    return entries[::-1] if reverse else entries


def entry(v, low, high):
    if not high > low:
        return 0
    if v >= high:
        return 255
    if not v > low:
        return 0
    return min(255, int(F(F(F(v - low) / F(high - low)) * F(255))))


def expected(cells, opts):
    values = cells.astype(np.float32)
    missing = np.isnan(values)
    if opts.get("log"):
        missing |= ~(values > 0)
    finite = values[~missing & np.isfinite(values)]
    low, high = F(values[~missing].min()), F(values[~missing].max())
    if "clip" in opts:
        low = F(np.percentile(finite.astype(np.float64), opts["clip"], method="lower"))
        high = F(np.percentile(finite.astype(np.float64), 100 - opts["clip"], method="higher"))
    low = F(opts.get("min", low))
    high = F(opts.get("max", high))
    logs = values
    if opts.get("log"):
        with np.errstate(divide="ignore", invalid="ignore"):
            logs = np.where(missing, np.nan, np.log10(values.astype(np.float64))).astype(np.float32)
        low, high = F(np.log10(np.float64(low))), F(np.log10(np.float64(high)))
    if "center" in opts:
        c = F(np.log10(np.float64(opts["center"]))) if opts.get("log") else F(opts["center"])
        d = max(abs(F(c - low)), abs(F(high - c)))
        low, high = F(c - d), F(c + d)
    colors = table(opts.get("colormap", "hot"), opts.get("reverse", False))
    if "missing" in opts:
        grey = tuple(int(opts["missing"][k:k + 2], 16) for k in (0, 2, 4))
    else:   # grey, or magenta where grey is an entry (gray's), as the manual says
        grey = (128, 128, 128) if (128, 128, 128) not in [tuple(c) for c in colors] else (255, 0, 255)
    rows = []
    for r in range(values.shape[0]):
        rows.append([grey if missing[r, c] else colors[entry(logs[r, c], low, high)] for c in range(values.shape[1])])
    picture = Image.new("RGB", (values.shape[1], values.shape[0]))
    picture.putdata([p for row in rows for p in row])
    n = opts.get("scale", 1)
    if n > 1:
        picture = picture.resize((values.shape[1] * n, values.shape[0] * n), Image.NEAREST)
    return picture


def arguments(opts):
    args = []
    for key, value in opts.items():
        if value is True:
            args.append("--" + key)
        elif key == "missing":
            args.append("--missing-color=" + value)
        else:
            args.append("--%s=%s" % (key, value))
    return args


def main():
    heatmap = sys.argv[1]
    rng = np.random.default_rng(5)
    field = rng.normal(0, 1, (17, 23))
    field[3, 4] = 40.0   # an outlier, for --clip
    ties = np.round(rng.normal(0, 2, (9, 11)))
    positive = 10 ** rng.uniform(-4, 5, (13, 19))
    positive[2, 3] = 0.0
    positive[5, 6] = -3.0
    holes = field.copy()
    holes[rng.random(holes.shape) < 0.1] = np.nan
    runs = [
        (field, {"min": -1, "max": 1}),
        (field, {"min": 0}),
        (field, {"clip": 2}),
        (ties, {"clip": 10}),
        (field, {"clip": 2.5, "max": 3}),
        (positive, {"log": True}),
        (positive, {"log": True, "min": 0.01, "max": 1000}),
        (positive, {"log": True, "clip": 5}),
        (field, {"center": 0, "colormap": "coolwarm"}),
        (field, {"colormap": "viridis", "reverse": True}),
        (holes, {"colormap": "magma", "missing": "00ff7f"}),
        (holes, {"colormap": "gray", "scale": 3}),
        (field, {"colormap": "cividis", "scale": 2, "clip": 1}),
    ]
    failures = 0
    for k, (cells, opts) in enumerate(runs):
        text = os.path.join(work, "m%d.txt" % k)
        with open(text, "w") as f:
            for row in cells:
                f.write(" ".join("nan" if np.isnan(v) else "%.9g" % v for v in row) + "\n")
        bmp = os.path.join(work, "m%d.bmp" % k)
        run = subprocess.run([heatmap, "--table", *arguments(opts), text, bmp], capture_output=True, text=True)
        if run.returncode != 0:
            print("%s: heatmap failed: %s%s" % (opts, run.stdout, run.stderr))
            failures += 1
            continue
        want = expected(np.array([[F(float("%.9g" % v)) if not np.isnan(v) else np.nan for v in row] for row in cells]),
                        opts)
        with Image.open(bmp) as got:
            same = got.convert("RGB").tobytes() == want.tobytes() and got.size == want.size
        print("%s: %s" % (opts, "the same pixels" if same else "OTHER PIXELS"))
        failures += not same
    return 1 if failures else 0


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as work:
        sys.exit(main())
