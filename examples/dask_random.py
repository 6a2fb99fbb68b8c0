#!/usr/bin/env python3
"""A 100000 x 100000 random matrix (10^10 cells, 80 GB of float64) painted into a 2000 x 2000
picture on a Dask cluster of this machine's processes: each chunk is made on a worker, reduced
there into the bins of the whole matrix's grid, and the bins merged on the workers; the client
only ever holds the bins (24 bytes each: 96 MB for 2000 x 2000) and the picture.

    /usr/bin/python3 examples/dask_random.py random.png --workers 4
    /usr/bin/python3 examples/dask_random.py small.png --size 20000     # a quicker try

heatmap must be importable: PYTHONPATH=build/python for a build tree, or an installed package.
examples/dask_scheduler.py runs the same on a cluster that is already running.
"""
import argparse
import time

import dask.array as da
import numpy as np

import heatmap.dask


def random_matrix(size, chunk):
    """Noise over a gentle wave, chunk x chunk cells a task: no chunk exists until a worker makes
    it, and each is dropped once its bins are made."""
    noise = da.random.RandomState(1).standard_normal((size, size), chunks=chunk)

    def wave(block, block_info=None):
        (row0, row1), (column0, column1) = block_info[0]["array-location"]
        rows = np.arange(row0, row1)[:, np.newaxis] / size
        columns = np.arange(column0, column1)[np.newaxis, :] / size
        return block * 0.5 + 3 * np.sin(7 * rows) * np.cos(5 * columns + 3 * rows)

    return noise.map_blocks(wave, dtype=noise.dtype)


def paint(path, size, chunk, fit):
    """The picture, on whatever cluster the current distributed.Client talks to."""
    started = time.perf_counter()
    heatmap.dask.save(path, random_matrix(size, chunk), fit=fit, colormap="viridis", colorbar=True,
                      title=f"{size} x {size} random cells")
    print(f"{path}: {size} x {size} cells into {fit[0]} x {fit[1]} in {time.perf_counter() - started:.1f} s")


def arguments(description, scheduler=False):
    parser = argparse.ArgumentParser(description=description)
    if scheduler:
        parser.add_argument("scheduler", help="the scheduler's address, tcp://HOST:PORT")
    parser.add_argument("output", help="the picture: a .png or .bmp file")
    parser.add_argument("--size", type=int, default=100000, help="the matrix's side (default 100000)")
    parser.add_argument("--chunk", type=int, default=4000, help="a chunk's side (default 4000: 128 MB of float64)")
    parser.add_argument("--fit", type=int, default=2000, help="the picture's box's side (default 2000)")
    return parser


def main():
    from distributed import Client, LocalCluster
    parser = arguments(__doc__.splitlines()[0])
    parser.add_argument("--workers", type=int, default=4, help="worker processes (default 4)")
    options = parser.parse_args()
    # Worker processes with one thread each: heatmap reduces a chunk on one core, and a process
    # each keeps the workers' memory apart. On loopback only, no dashboard.
    with LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster):
        paint(options.output, options.size, options.chunk, (options.fit, options.fit))


if __name__ == "__main__":
    main()
