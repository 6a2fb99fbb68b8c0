#!/usr/bin/env python3
"""heatmap.dask against chunk sizes: an 8000 x 8000 random array (made on the workers) in
chunks of 4000 down to 100 cells a side, into fit=(1000, 1000), on 4 worker processes, beside
array.max() on the same chunks: what the chunks cost Dask itself.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask_chunks_bench.py
"""
import time, sys
import numpy as np, dask.array as da
from distributed import Client, LocalCluster
import heatmap.dask
if __name__ == "__main__":
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None) as c, Client(c):
        for chunk in (4000, 1000, 250, 100):
            a = da.random.RandomState(1).random_sample((8000, 8000), chunks=chunk)
            t = time.perf_counter(); a.max().compute(); m = time.perf_counter() - t
            t = time.perf_counter(); heatmap.dask.render(a, fit=(1000, 1000)); h = time.perf_counter() - t
            print(f"chunks of {chunk}: {a.npartitions} chunks, max() {m:.2f} s, heatmap.dask {h:.2f} s")
