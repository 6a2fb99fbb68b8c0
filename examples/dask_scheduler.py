#!/usr/bin/env python3
"""examples/dask_random.py on a Dask cluster that is already running, its scheduler at ADDRESS:

    dask-scheduler                                   # on one machine: tcp://HOST:8786
    dask-worker tcp://HOST:8786 --nthreads 1         # on each machine of the cluster, as many as wanted
    /usr/bin/python3 examples/dask_scheduler.py tcp://HOST:8786 random.png

Every worker imports heatmap (the same version as here: the bins' grid and planes must agree),
from an installed package or PYTHONPATH. The chunks are made and reduced on the workers; the
client, here, receives the merged bins and writes the picture. The file is written where this
script runs; nothing but the bins (24 bytes a bin) crosses the network to it.
"""
from distributed import Client

import dask_random


def main():
    options = dask_random.arguments(__doc__.splitlines()[0], scheduler=True).parse_args()
    with Client(options.scheduler):
        dask_random.paint(options.output, options.size, options.chunk, (options.fit, options.fit))


if __name__ == "__main__":
    main()
