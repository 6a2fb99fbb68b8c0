#!/usr/bin/env python3
"""heatmap.dask against the program on one machine, on the same matrix.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask_bench.py --program build/heatmap --npy /tmp/m.npy

The matrix (SIZE x SIZE float32, chunks of CHUNK x CHUNK, each chunk's values from its own
seed) is made on the workers of a distributed.LocalCluster of 1, 2, 4 and 8 processes (one
thread each, on loopback) and painted with fit=(FIT, FIT); each cluster size runs in a new
client process, whose peak resident memory (ru_maxrss) is then its own, printed beside the
memory it had before the work began and the workers' largest peak; beside the time, that of
array.max() on the same cluster, which makes the chunks and reduces them to nearly nothing. The same matrix is then
written as a .npy file (chunk by chunk, never whole in memory) and the program run on it
twice (the second run with the file in the page cache), its time and peak memory beside.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import time
from pathlib import Path

import numpy as np


def matrix(size, chunk):
    import dask.array as da

    def cells(block_info=None):
        i, j = block_info[None]["chunk-location"]
        shape = block_info[None]["chunk-shape"]
        return np.random.default_rng([7, i, j]).standard_normal(shape, dtype=np.float32)

    return da.map_blocks(cells, chunks=((chunk,) * (size // chunk), (chunk,) * (size // chunk)), dtype=np.float32,
                         meta=np.empty((0, 0), np.float32))


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def one_cluster(workers, options):
    """The picture on a cluster of workers processes: a dict of what was measured."""
    from distributed import Client, LocalCluster

    import heatmap.dask
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        array = matrix(options.size, options.chunk)
        started = time.perf_counter()
        array.max().compute()   # the chunks made and dropped: the cost of the data alone
        making = time.perf_counter() - started
        before = peak_mib()
        started = time.perf_counter()
        heatmap.dask.save(options.output, array, fit=(options.fit, options.fit))
        seconds = time.perf_counter() - started
        worker_peaks = client.run(lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
    return {"workers": workers, "seconds": seconds, "making": making, "client_before_mib": before, "client_peak_mib": peak_mib(),
            "worker_peak_mib": max(worker_peaks.values())}


def write_npy(path, size, chunk):
    """The same matrix as a .npy file, a chunk at a time into a memory map."""
    import dask
    out = np.lib.format.open_memmap(path, mode="w+", dtype=np.float32, shape=(size, size))
    with dask.config.set(scheduler="threads", num_workers=4):
        matrix(size, chunk).store(out, lock=False)
    out.flush()
    del out


def program_run(program, path, fit, output):
    started = time.perf_counter()
    child = subprocess.Popen([program, f"--fit={fit}x{fit}", str(path), str(output)], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{program} failed ({child.returncode})")
    return time.perf_counter() - started, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=40000)
    parser.add_argument("--chunk", type=int, default=4000)
    parser.add_argument("--fit", type=int, default=2000)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--program", help="the heatmap program, to run on the same matrix as a .npy file")
    parser.add_argument("--npy", type=Path, help="where to write that .npy file (SIZE^2 x 4 bytes), removed after")
    parser.add_argument("--output", default="/tmp/dask_bench.png")
    parser.add_argument("--one", type=int, help=argparse.SUPPRESS)   # one cluster size, in this process
    options = parser.parse_args()
    if options.one:
        print(json.dumps(one_cluster(options.one, options)))
        return
    print(f"{options.size} x {options.size} float32 ({options.size ** 2 * 4 / 1e9:.1f} GB), chunks of "
          f"{options.chunk} x {options.chunk}, fit={options.fit}x{options.fit}")
    print("workers  seconds  max() alone  client MiB before -> peak  worker peak MiB")
    for workers in (int(count) for count in options.workers.split(",")):
        command = [sys.executable, __file__, "--one", str(workers), "--size", str(options.size), "--chunk",
                   str(options.chunk), "--fit", str(options.fit), "--output", options.output]
        line = subprocess.run(command, check=True, capture_output=True, text=True).stdout.splitlines()[-1]
        result = json.loads(line)
        print(f"{workers:7d}  {result['seconds']:7.2f}  {result['making']:11.2f}  {result['client_before_mib']:10.0f} -> "
              f"{result['client_peak_mib']:5.0f}  {result['worker_peak_mib']:15.0f}")
    if options.program and options.npy:
        started = time.perf_counter()
        write_npy(options.npy, options.size, options.chunk)
        print(f"the .npy file written in {time.perf_counter() - started:.1f} s")
        try:
            program_output = Path(options.output).with_suffix(".program.png")
            for attempt in ("first", "second"):
                seconds, peak = program_run(options.program, options.npy, options.fit, program_output)
                print(f"program, {attempt} run: {seconds:.2f} s, peak {peak:.0f} MiB")
            same = program_output.read_bytes() == Path(options.output).read_bytes()
            print("the pictures are " + ("the same bytes" if same else "different"))
        finally:
            options.npy.unlink()


if __name__ == "__main__":
    main()
