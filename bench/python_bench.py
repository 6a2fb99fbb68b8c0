#!/usr/bin/env python3
"""heatmap.save of an 8000 x 8000 float32 array in memory to a PNG file, against matplotlib's
plt.imsave of the same array (viridis) and against the program on the same array saved as
.npy, in one run: the medians of several runs of each, wall and CPU time (the CPU time of all
threads: the process's own for the two calls in Python, the child's for the program).

    /usr/bin/python3 bench/python_bench.py [--size N] [--runs R] [--imsave-runs R]
        [--module-dir build/python] [--program build/heatmap] [--dir /tmp]

The three pictures are written into --dir and removed at the end; heatmap.save's file is
checked to be the program's, byte for byte, before anything is timed.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=8000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--imsave-runs", type=int, default=3)
    parser.add_argument("--module-dir", default=str(ROOT / "build" / "python"))
    parser.add_argument("--program", default=str(ROOT / "build" / "heatmap"))
    parser.add_argument("--dir", default=tempfile.gettempdir())
    return parser.parse_args()


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(work, cpu_clock):
    """(wall, cpu) seconds of one call of work."""
    cpu, wall = cpu_clock(), time.perf_counter()
    work()
    return time.perf_counter() - wall, cpu_clock() - cpu


def field(size):
    """A smooth field with noise, the values bench/make_matrix's 'smooth' style has."""
    import numpy as np
    rng = np.random.default_rng(2026)
    y, x = np.ogrid[0:size, 0:size]
    array = (np.sin(x / 300.0) * np.cos(y / 200.0) * 150).astype(np.float32)
    array += rng.standard_normal((size, size), dtype=np.float32)
    return array


def main():
    options = arguments()
    sys.path.insert(0, options.module_dir)
    import heatmap
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    array = field(options.size)
    place = Path(tempfile.mkdtemp(dir=options.dir))
    npy, by_module, by_program, by_matplotlib = (place / name for name in ("m.npy", "module.png", "program.png",
                                                                           "imsave.png"))
    np.save(npy, array)
    program = [options.program, "--colormap=viridis", str(npy), str(by_program)]
    subprocess.run(program, check=True, stdout=subprocess.DEVNULL)
    heatmap.save(by_module, array, colormap="viridis")
    assert by_module.read_bytes() == by_program.read_bytes(), "heatmap.save's file is not the program's"

    samples = {"heatmap.save": [], "program": [], "plt.imsave": []}
    for run in range(max(options.runs, options.imsave_runs)):
        if run < options.runs:   # alternating, so that the machine's moods fall on both alike
            samples["heatmap.save"].append(timed(lambda: heatmap.save(by_module, array, colormap="viridis"),
                                                 time.process_time))
            samples["program"].append(timed(lambda: subprocess.run(program, check=True, stdout=subprocess.DEVNULL),
                                            children_cpu))
        if run < options.imsave_runs:
            samples["plt.imsave"].append(timed(lambda: plt.imsave(by_matplotlib, array, cmap="viridis"),
                                               time.process_time))

    medians = {name: (statistics.median(w for w, _ in runs), statistics.median(c for _, c in runs))
               for name, runs in samples.items()}
    save_wall = medians["heatmap.save"][0]
    print(f"{options.size} x {options.size} float32 -> PNG (viridis), {os.cpu_count()} CPUs, medians of "
          f"{options.runs} runs ({options.imsave_runs} of plt.imsave)")
    print("| | wall s | CPU s | wall / heatmap.save's |")
    print("|---|---|---|---|")
    for name, (wall, cpu) in medians.items():
        print(f"| {name} | {wall:.3f} | {cpu:.3f} | {wall / save_wall:.2f} |")
    print(f"PNG sizes: heatmap {by_module.stat().st_size} bytes, plt.imsave {by_matplotlib.stat().st_size} bytes")
    for path in (npy, by_module, by_program, by_matplotlib):
        path.unlink()
    place.rmdir()


if __name__ == "__main__":
    main()
