#!/usr/bin/env python3
"""--tiles against the program's own pictures and numpy: the top level's tiles put together are
the PNG of the same matrix and options, pixel for pixel; each level below is the --fit picture
with bins of its side (a matrix whose sides are multiples of it); the values files hold the
cells' and the bins' floats, bit for bit; the folder's bytes do not depend on the threads.
Usage: tiles_check.py HEATMAP. Exits 77 (skipped) without numpy or Pillow."""
import base64
import warnings
import os
import re
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from PIL import Image
except ImportError:
    print("skipped: numpy or Pillow is missing")
    sys.exit(77)

HEATMAP = sys.argv[1]
warnings.simplefilter("ignore", RuntimeWarning)   # nanmean of a bin without a value: NaN, as wanted
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def run(*arguments):
    subprocess.run([HEATMAP, *arguments], check=True, stdout=subprocess.DEVNULL)


def pixels(path):
    return np.asarray(Image.open(path).convert("RGBA"))


def level_picture(folder, z):
    """Level z's tiles put together, as one RGBA array."""
    columns = sorted(int(x) for x in os.listdir(os.path.join(folder, "tiles", str(z))))
    strips = []
    for x in columns:
        names = os.listdir(os.path.join(folder, "tiles", str(z), str(x)))
        ys = sorted(int(n[:-4]) for n in names)
        strips.append(np.concatenate([pixels(os.path.join(folder, "tiles", str(z), str(x), f"{y}.png")) for y in ys]))
    return np.concatenate(strips, axis=1)


def level_values(folder, z):
    """Level z's values files put together, as one float32 array."""
    columns = sorted(int(x) for x in os.listdir(os.path.join(folder, "values", str(z))))
    strips = []
    for x in columns:
        ys = sorted(int(n[:-3]) for n in os.listdir(os.path.join(folder, "values", str(z), str(x))))
        parts = []
        for y in ys:
            script = open(os.path.join(folder, "values", str(z), str(x), f"{y}.js")).read()
            call = re.fullmatch(r'heatmapValues\((\d+),(\d+),(\d+),(\d+),(\d+),"([^"]*)"\);\n', script)
            width, height = int(call.group(4)), int(call.group(5))
            parts.append(np.frombuffer(base64.b64decode(call.group(6)), dtype="<f4").reshape(height, width))
        strips.append(np.concatenate(parts))
    return np.concatenate(strips, axis=1)


def scale_of(folder):
    """The scale's ends, as the page's facts give them (the same for every level)."""
    page = open(os.path.join(folder, "index.html")).read()
    ends = re.search(r'"scales":\[\[([^,\]]+),([^\]]+)\]', page)
    return ends.group(1), ends.group(2)


def same_floats(a, b):
    return a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


def folder_bytes(folder):
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = open(path, "rb").read()
    return found


def main():
    work = tempfile.mkdtemp()
    rng = np.random.default_rng(7)
    # 1024 x 640 cells: five levels (sides 16 to 1), each side a multiple of every bin side.
    cells = (rng.standard_normal((640, 1024)) * 10).astype(np.float32)
    cells[3, 5] = np.nan
    cells[100:140, 200:260] = np.nan   # whole bins missing at the lower levels
    matrix = os.path.join(work, "m.npy")
    np.save(matrix, cells)
    for options in ([], ["--reduce=max"], ["--reduce=min"], ["-c", "viridis", "--transpose"], ["--origin=lower", "--clip=2"]):
        name = " ".join(options) or "no options"
        folder = os.path.join(work, "tiles-" + str(len(failures)) + "-" + str(abs(hash(name))))
        run("--tiles", *options, matrix, folder)
        whole = os.path.join(work, "whole.png")
        run(*[o for o in options if not o.startswith("--reduce")], matrix, whole)
        levels = len(os.listdir(os.path.join(folder, "tiles")))
        check(levels == 3, f"{name}: 1024 x 640 has three levels ({levels})")
        top = levels - 1
        check(np.array_equal(level_picture(folder, top), pixels(whole)), f"{name}: the top level is the program's PNG")
        shown = cells.T if "--transpose" in options else cells
        shown = shown[::-1] if "--origin=lower" in options else shown
        check(same_floats(level_values(folder, top), shown), f"{name}: the top level's values are the cells")
        for z in range(top):
            side = 2 ** (top - z)
            fit = os.path.join(work, "fit.png")
            rows, columns = shown.shape
            # One scale serves every level, where --fit would take the bins' own range: the
            # --fit picture to compare with is made on the pyramid's ends.
            low, high = scale_of(folder)
            same = [o for o in options if not o.startswith("--clip")]
            run(f"--fit={columns // side}x{rows // side}", f"--min={low}", f"--max={high}", *same, matrix, fit)
            check(np.array_equal(level_picture(folder, z), pixels(fit)), f"{name}: level {z} is --fit with bins of {side}")
            if not options:
                blocks = shown.reshape(rows // side, side, columns // side, side)
                with np.errstate(invalid="ignore"):
                    means = np.nanmean(blocks.astype(np.float64), axis=(1, 3))
                got = level_values(folder, z).astype(np.float64)
                close = np.allclose(got, means, rtol=1e-6, equal_nan=True)
                check(close, f"level {z}'s values are numpy's block means")
    one = os.path.join(work, "one")
    eight = os.path.join(work, "eight")
    run("-j", "1", "--tiles", matrix, one)
    run("-j", "8", "--tiles", matrix, eight)
    check(folder_bytes(one) == folder_bytes(eight), "the same bytes on one thread and on eight")
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


sys.exit(main())
