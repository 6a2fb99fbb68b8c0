#!/usr/bin/env python3
"""A labelled, annotated figure: heatmap --annotate on a 200 x 200 matrix (one thread) against
seaborn's heatmap(annot=True) saved by matplotlib, and what --labels adds to the 8000 x 8000
smooth matrix's canvas. Medians of several runs, wall and CPU seconds.
Usage: labels_bench.py HEATMAP [BIG_MATRIX.txt]"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

HEATMAP = sys.argv[1]


def timed(run, rounds=5):
    walls, cpus = [], []
    for _ in range(rounds):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        run()
        walls.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    return statistics.median(walls), statistics.median(cpus)


def seaborn_figure(values, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import seaborn
    start = time.process_time()
    figure = plt.figure(figsize=(40, 40))
    seaborn.heatmap(values, annot=True, fmt=".2g", cbar=True)
    figure.savefig(path)
    plt.close(figure)
    return time.process_time() - start


def main():
    work = tempfile.mkdtemp()
    values = np.random.default_rng(1).standard_normal((200, 200)).astype(np.float32)
    text = os.path.join(work, "a.txt")
    np.savetxt(text, values, fmt="%.4g", header="200 200", comments="")
    for suffix in ("bmp", "png"):
        out = os.path.join(work, "a." + suffix)
        wall, cpu = timed(lambda: subprocess.run([HEATMAP, "-j", "1", "--annotate", text, out], check=True,
                                                 capture_output=True))
        print(f"heatmap -j 1 --annotate 200 x 200 ({suffix}): {wall:.3f} s wall, {cpu:.3f} s CPU")
    try:
        walls = []
        for _ in range(3):
            start = time.perf_counter()
            seaborn_figure(values, os.path.join(work, "s.png"))
            walls.append(time.perf_counter() - start)
        print(f"seaborn heatmap(annot=True) 200 x 200, savefig: {statistics.median(walls):.3f} s wall")
    except ImportError:
        print("seaborn is not installed (Debian: python3-seaborn)")
    if len(sys.argv) > 2:
        out = os.path.join(work, "b.bmp")
        for options in ([], ["--labels"], ["--colorbar"], ["--colorbar", "--labels"]):
            wall, cpu = timed(lambda: subprocess.run([HEATMAP, *options, sys.argv[2], out], check=True,
                                                     capture_output=True))
            print(f"8000 x 8000 {' '.join(options) or 'no canvas'}: {wall:.3f} s wall, {cpu:.3f} s CPU")


if __name__ == "__main__":
    main()
