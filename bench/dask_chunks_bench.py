#!/usr/bin/env python3
"""heatmap.dask against chunk sizes: an 8000 x 8000 random array (made on the workers) in
chunks of 4000 down to 100 cells a side, into fit=(1000, 1000), on 4 worker processes, beside
array.max() on the same chunks: what the chunks cost Dask itself.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask_chunks_bench.py
"""
import time

import dask.array as da
from distributed import Client, LocalCluster

import heatmap.dask


def seconds(work):
    started = time.perf_counter()
    work()
    return time.perf_counter() - started


def main():
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster):
        for chunk in (4000, 1000, 250, 100):
            array = da.random.RandomState(1).random_sample((8000, 8000), chunks=chunk)
            alone = seconds(lambda: array.max().compute())
            painted = seconds(lambda: heatmap.dask.render(array, fit=(1000, 1000)))
            print(f"chunks of {chunk}: {array.npartitions} chunks, max() {alone:.2f} s, heatmap.dask {painted:.2f} s")


if __name__ == "__main__":
    main()
