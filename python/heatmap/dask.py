"""heatmap.dask: the picture of a Dask array, or of a Dask DataFrame of triplets, made where the
data lies.

    import dask.array as da, heatmap.dask
    array = da.random.random((100000, 100000), chunks=5000)      # never in one place
    heatmap.dask.save("m.png", array, fit=(2000, 2000), reduce="max")

Each chunk is reduced on the worker that holds it into heatmap.Bins of the whole matrix's grid
(the one --fit makes for the array's shape, so that chunks cutting through bins agree on their
edges), holding only the bins the chunk reaches; the bins are merged in a tree on the workers,
split_every at a time, neighbours with neighbours, so that a merge holds the bins of the
chunks it merges and no task ever more than the whole grid once; only the merged bins reach
the client, which paints them. The scale's ends come from the bins (each keeps its cells'
range): the data is read once, and never leaves the workers. The picture is the one
heatmap.save paints of the whole array with fit= (see heatmap.Bins for the last bits of a
mean of fractions).

The computation runs on Dask's current scheduler: a distributed.Client's cluster once one is
made, else the threads of this process. Only this module imports dask.
"""

import math

import dask
import numpy

from . import _data
from ._bins import Bins, _canonical, _empty

__all__ = ["bins", "save", "render", "picture", "triplet_bins", "save_triplets", "render_triplets"]

# Partial bins merged by one task: a merge holds them all and the union of their windows.
SPLIT_EVERY = 4


def _worker_keywords(fit, options):
    """The options the workers make bins with: the grid's own, and one thread, as a worker's
    process takes one core of the cluster for each of its threads."""
    keywords = {name: options[name] for name in ("transpose", "format") if options.get(name) is not None}
    return {**keywords, "fit": fit, "threads": 1}


def _block_bins(block, shape, keywords, row0, column0):
    """The bins of one chunk, its cell (0, 0) at (row0, column0) of the matrix."""
    try:
        bins = Bins(shape, region=(row0, column0, block.shape[0], block.shape[1]), **keywords)
        bins.add(block, row0, column0)
    except (TypeError, ValueError, RuntimeError) as error:
        # The worker's exception reaches the client as it is raised: it says which chunk.
        raise type(error)(f"The chunk at row {row0}, column {column0} of the array: {error}") from error
    return bins


def _merged(parts):
    """Bins holding the cells of parts (none of them changed), in the union of their windows."""
    held = [part for part in parts if part.window[2] * part.window[3] > 0]
    first = parts[0]
    if not held:
        return _empty(first.shape, first._keywords, (0, 0, 0, 0))
    row = min(part.window[0] for part in held)
    column = min(part.window[1] for part in held)
    rows = max(part.window[0] + part.window[2] for part in held) - row
    columns = max(part.window[1] + part.window[3] for part in held) - column
    total = _empty(first.shape, first._keywords, (row, column, rows, columns))
    for part in held:
        total.merge(part)
    return total


def _tree(leaves, split_every):
    """The Delayed of leaves (a 2-D numpy array of Delayed bins) merged, tiles of neighbours at
    a time: 2 x 2 for split_every 4, so that a merge's window is its tiles' and no larger."""
    if split_every is None:
        split_every = SPLIT_EVERY
    if not isinstance(split_every, int) or isinstance(split_every, bool) or split_every < 2:
        raise ValueError(f"split_every= takes a whole number from 2 on, not {split_every!r}")
    merge = dask.delayed(_merged, pure=True)
    level = leaves
    while level.size > 1:
        down, across = level.shape
        square = math.isqrt(split_every)
        if down > 1 and across > 1 and square >= 2:
            step_down = step_across = square
        elif down >= across:
            step_down, step_across = split_every, 1
        else:
            step_down, step_across = 1, split_every
        upper = numpy.empty(((down + step_down - 1) // step_down, (across + step_across - 1) // step_across), object)
        for i in range(upper.shape[0]):
            for j in range(upper.shape[1]):
                tile = level[i * step_down:(i + 1) * step_down, j * step_across:(j + 1) * step_across]
                upper[i, j] = merge(list(tile.ravel()))
        level = upper
    return level[0, 0]


def _matrix_array(array):
    """array as a 2-D Dask array, as heatmap.save takes an array: 1-D as one row, trailing
    dimensions of length 1 dropped; what it cannot paint refused before any work is done."""
    import dask.array
    if not isinstance(array, dask.array.Array):
        raise TypeError(f"heatmap.dask paints a dask.array.Array, not {type(array).__name__} "
                        f"(heatmap.save paints an array in memory)")
    refused = _data._REFUSED_KINDS.get(array.dtype.kind)
    if refused:
        raise TypeError("The array holds " + refused.format(array.dtype))
    while array.ndim > 2 and array.shape[-1] == 1:
        array = array[..., 0]
    if array.ndim == 1:
        array = array[numpy.newaxis, :]
    if array.ndim != 2:
        raise ValueError(f"heatmap paints matrices: an array of {array.ndim} dimensions "
                         f"{array.shape} is not one")
    if any(math.isnan(length) for axis in array.chunks for length in axis):
        raise ValueError("The array's chunks are of unknown sizes: array.compute_chunk_sizes() finds them")
    if array.size == 0:
        raise ValueError(f"The array has no cells: {array.shape}")
    return array


def bins(array, fit, split_every=None, **options):
    """A dask Delayed of the heatmap.Bins of a Dask array, merged on the workers.

    array: a 2-D dask.array.Array of any chunking and of any dtype heatmap.save takes (1-D: one
    row). fit: (width, height) or 'WxH'. split_every: how many partial bins one merge takes
    (4: tiles of 2 x 2 chunks, then of 2 x 2 of those). options: those of heatmap.save, checked
    here, before any work; painting the bins takes them. compute() brings the bins alone to
    the caller: their planes are 24 bytes a bin.
    """
    array = _matrix_array(array)
    shape = tuple(int(length) for length in array.shape)
    painted = _canonical({**options, "fit": fit})
    _empty(shape, painted, (0, 0, 0, 0))   # refuses the options, and a shape no picture has
    keywords = _worker_keywords(fit, painted)
    row_starts = numpy.cumsum((0,) + array.chunks[0])
    column_starts = numpy.cumsum((0,) + array.chunks[1])
    blocks = array.to_delayed()
    reduce_block = dask.delayed(_block_bins, pure=True)
    leaves = numpy.empty(blocks.shape, object)
    for (i, j), block in numpy.ndenumerate(blocks):
        leaves[i, j] = reduce_block(block, shape, keywords, int(row_starts[i]), int(column_starts[j]))
    return dask.delayed(_with_options, pure=True)(_tree(leaves, split_every), painted)


def _with_options(total, keywords):
    """The merged bins, to be painted with the caller's options (the workers' have one thread).
    The bins' grid is the same for both, and the C++ bins paint with the options they are given."""
    painted = Bins.__new__(Bins)
    painted._shape, painted._keywords, painted._core = total._shape, keywords, total._core
    return painted


def save(path, array, fit, reduce=None, split_every=None, **options):
    """Writes the picture of a Dask array to the file at path: heatmap.save's picture of the
    whole array with fit= and reduce=, made on the cluster. Options as for heatmap.save.

    A chunk that fails (a dtype heatmap does not paint, say) raises its exception here, naming
    the chunk, and no file is written.
    """
    bins(array, fit, split_every, reduce=reduce, **options).compute().save(path)


def render(array, fit, alpha=False, reduce=None, split_every=None, **options):
    """The picture's pixels, as heatmap.render gives them, of a Dask array."""
    return bins(array, fit, split_every, reduce=reduce, **options).compute().render(alpha=alpha)


def picture(array, fit, reduce=None, split_every=None, **options):
    """The picture as a heatmap.Picture (as heatmap.show returns) of a Dask array."""
    return bins(array, fit, split_every, reduce=reduce, **options).compute().picture()


def _triplet_bins(frame, row, column, value, shape, keywords):
    """The bins of one partition of triplets, holding the bins its cells reach."""
    rows, columns = frame[row].to_numpy(), frame[column].to_numpy()
    try:
        if len(rows) == 0:
            return _empty(shape, keywords, (0, 0, 0, 0))
        region_rows, region_columns = int(rows.min()), int(columns.min())
        region = (max(region_rows, 0), max(region_columns, 0), int(rows.max()) + 1 - max(region_rows, 0),
                  int(columns.max()) + 1 - max(region_columns, 0))
        if region_rows < 0 or region_columns < 0 or region[0] + region[2] > shape[0] or region[1] + region[3] > shape[1]:
            raise ValueError(f"The triplets name rows {region_rows} to {int(rows.max())} and columns "
                             f"{region_columns} to {int(columns.max())}, outside the matrix of "
                             f"{shape[0]} x {shape[1]}")
        bins = Bins(shape, region=region, **keywords)
        bins.add_triplets(rows, columns, frame[value])
    except (TypeError, ValueError, RuntimeError) as error:
        raise type(error)(f"A partition of the triplets: {error}") from error
    return bins


def _whole_matrix(total, keywords):
    """The merged bins of triplets as the bins of the whole matrix: each cell no triplet named is
    a missing cell, counted as the program counts the missing cells of the dense matrix."""
    from ._bins import _restore
    sums, counts, minima, maxima, cells, missing, low, high = total._core.planes()
    every = total.shape[0] * total.shape[1]
    planes = (sums, counts, minima, maxima, every, missing + every - cells, low, high)
    return _restore(total.shape, keywords, total.window, planes)


def triplet_bins(frame, row, column, value, shape, fit, split_every=None, **options):
    """A dask Delayed of the heatmap.Bins of a Dask DataFrame of (row, column, value) triplets.

    row, column, value: the names of frame's columns holding each triplet's row and column
    (whole numbers from 0) and value (any dtype heatmap paints). shape: (rows, columns) of the
    matrix. Each partition's triplets are added into bins of the window they reach, and the
    partitions' bins merged split_every at a time. A cell no triplet names is missing; a cell
    named twice is counted twice (nothing can tell across partitions).
    """
    import dask.dataframe
    if not isinstance(frame, dask.dataframe.DataFrame):
        raise TypeError(f"triplets come as a dask.dataframe.DataFrame, not {type(frame).__name__}")
    for name, kinds in ((row, "iu"), (column, "iu"), (value, "biuf")):
        if name not in frame.columns:
            raise KeyError(f"the DataFrame has no column {name!r}: it has {list(frame.columns)}")
        if frame.dtypes[name].kind not in kinds:
            what = "whole numbers" if kinds == "iu" else "numbers heatmap paints"
            raise TypeError(f"the column {name!r} holds {frame.dtypes[name]}, not {what}")
    painted = _canonical({**options, "fit": fit})
    shape = tuple(shape)
    _empty(shape, painted, (0, 0, 0, 0))
    keywords = _worker_keywords(fit, painted)
    reduce_partition = dask.delayed(_triplet_bins, pure=True)
    parts = frame[[row, column, value]].to_delayed()
    leaves = numpy.empty((len(parts), 1), object)
    for k, part in enumerate(parts):
        leaves[k, 0] = reduce_partition(part, row, column, value, shape, keywords)
    return dask.delayed(_whole_matrix, pure=True)(_tree(leaves, split_every), painted)


def save_triplets(path, frame, row, column, value, shape, fit, reduce=None, split_every=None, **options):
    """Writes the picture of the matrix of shape whose cells frame's triplets give: the picture
    heatmap.save paints of the dense matrix, NaN in every cell no triplet names."""
    triplet_bins(frame, row, column, value, shape, fit, split_every, reduce=reduce, **options).compute().save(path)


def render_triplets(frame, row, column, value, shape, fit, alpha=False, reduce=None, split_every=None, **options):
    """The pixels of the picture save_triplets writes."""
    total = triplet_bins(frame, row, column, value, shape, fit, split_every, reduce=reduce, **options).compute()
    return total.render(alpha=alpha)
