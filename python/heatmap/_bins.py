"""heatmap.Bins: the bins of a matrix that no one place holds, made a block at a time and merged.

    bins = heatmap.Bins((100000, 100000), fit=(2000, 2000))
    bins.add(block, 20000, 35000)        # the block's cell (0, 0) is the matrix's (20000, 35000)
    bins.merge(other)                    # other's cells, added wherever they were
    bins.save("m.png", reduce="max")     # the picture --fit paints of the whole matrix

The grid is the one `heatmap --fit=WxH` makes for the whole matrix's shape, so that bins made
anywhere agree on every bin's edges, whatever cuts the blocks make through the bins.
"""

from . import _heatmap
from ._data import _labelled_values
from ._data import matrix_of as _matrix_of
from ._options import _ALIASES
from ._options import RENDER_OPTIONS as _RENDER_OPTIONS
from ._options import option_pairs as _option_pairs
from ._picture import Picture

# The options that decide the grid: fixed when the bins are made.
_GRID_OPTIONS = ("fit", "transpose")


def _canonical(options):
    """options under their own names (cmap as colormap), those given as None left out."""
    return {_ALIASES.get(key, key): value for key, value in options.items() if value is not None}


def _shape_of(shape):
    if (not isinstance(shape, (tuple, list)) or len(shape) != 2
            or not all(hasattr(length, "__index__") and not isinstance(length, bool) for length in shape)):
        raise TypeError(f"a matrix's shape is (rows, columns), not {shape!r}")
    rows, columns = (length.__index__() for length in shape)
    if rows < 0 or columns < 0:
        raise ValueError(f"a matrix has no negative count of rows or columns: {shape!r}")
    return rows, columns


def _restore(shape, keywords, window, planes):
    """Bins again from what __reduce__ keeps (pickle calls this)."""
    bins = Bins.__new__(Bins)
    bins._shape, bins._keywords = shape, keywords
    bins._core = _heatmap.Bins(shape[0], shape[1], _option_pairs("Bins", keywords), window, planes)
    return bins


def _empty(shape, keywords, window):
    """Empty Bins of that matrix and options holding window ((row, column, rows, columns) in bins)."""
    bins = Bins.__new__(Bins)
    bins._shape, bins._keywords = shape, keywords
    bins._core = _heatmap.Bins(shape[0], shape[1], _option_pairs("Bins", keywords), window)
    return bins


class Bins:
    """The bins of a rows x columns matrix in the grid `--fit` makes for it, a block at a time.

    shape: (rows, columns) of the whole matrix. fit: (width, height) or 'WxH', the box the
    picture fits in. options: any option of heatmap.save, the ones the picture is painted with
    unless save, render or picture say otherwise; fit and transpose decide the grid.
    region: (row0, column0, rows, columns) of cells: the bins hold only the bins those cells
    fall in, so that the bins of one block of a large matrix take the memory of the bins it
    reaches, not of the whole grid (a block added must lie in those bins; merge makes the
    window grow as it must). Refused options raise heatmap.OptionError when the bins are made.

    The bins of each bin are its cells' sum (in double), count, least and largest value. merge
    is associative and commutative: any grouping of the same blocks gives the same count, max,
    min, and sum of whole numbers (below 2^53), and the program's picture to the byte. A sum of
    fractions, and a mean, may differ in its last bits from the program's run on the whole
    matrix, whose additions come in another order: a bin can then differ by one colour entry.
    Bins pickle as their planes (bytes), so that Dask and multiprocessing move them between
    processes. Calls on the cells run in C++ without the GIL; one Bins takes one call at a time.
    """

    __slots__ = ("_core", "_shape", "_keywords")

    def __init__(self, shape, fit, *, region=None, **options):
        self._shape = _shape_of(shape)
        self._keywords = _canonical({**options, "fit": fit})
        window = None
        if region is not None:
            window = self._window_of(region)
        self._core = _heatmap.Bins(*self._shape, _option_pairs("Bins", self._keywords), window)

    def _window_of(self, region):
        """The window of the bins that cells (row0, column0, rows, columns) fall in."""
        if len(region) != 4 or not all(hasattr(number, "__index__") for number in region):
            raise TypeError(f"region= takes (row0, column0, rows, columns), not {region!r}")
        row0, column0, rows, columns = (number.__index__() for number in region)
        if min(row0, column0, rows, columns) < 0 or row0 + rows > self._shape[0] or column0 + columns > self._shape[1]:
            raise ValueError(f"region= {tuple(region)!r} does not lie inside the matrix of "
                             f"{self._shape[0]} x {self._shape[1]}")
        side = _heatmap.Bins(*self._shape, _option_pairs("Bins", self._keywords), (0, 0, 0, 0)).grid()[0]
        if rows == 0 or columns == 0:
            return (row0 // side, column0 // side, 0, 0)
        first_row, first_column = row0 // side, column0 // side
        return (first_row, first_column, (row0 + rows - 1) // side + 1 - first_row,
                (column0 + columns - 1) // side + 1 - first_column)

    @property
    def shape(self):
        """(rows, columns) of the whole matrix."""
        return self._shape

    @property
    def side(self):
        """Each bin's side in cells (1 for a matrix that fits in the box)."""
        return self._core.grid()[0]

    @property
    def bin_shape(self):
        """(rows, columns) of bins in the whole grid: the picture's, before transpose=."""
        return self._core.grid()[1:3]

    @property
    def window(self):
        """(row, column, rows, columns) in bins: the bins these hold."""
        return self._core.grid()[3]

    def add(self, block, row0, column0):
        """Reduces block, whose cell (0, 0) is the matrix's (row0, column0), into the bins.

        block: anything heatmap.save takes (a 2-D array of any supported dtype and strides;
        1-D: one row). It may cut through bins; no cell may be added twice, which nothing can
        tell. A block outside the matrix (or the window) raises heatmap.Error.
        """
        self._core.add(_matrix_of(block), row0, column0)

    def add_triplets(self, rows, columns, values):
        """Adds values[k] at (rows[k], columns[k]) for each k: the cells of a sparse matrix.

        rows and columns: 1-D arrays of whole numbers; values: a 1-D array of any dtype
        heatmap paints (NaN a missing cell). Cells no triplet names are not cells: painted, a
        bin none reaches is missing. No cell may be named twice (nothing can tell). Needs numpy.
        """
        import numpy
        coordinates = []
        for name, axis in (("rows", rows), ("columns", columns)):
            axis = numpy.asarray(_labelled_values(axis))
            if axis.ndim != 1 or (axis.dtype.kind not in "iu" and axis.size > 0):
                raise TypeError(f"the triplets' {name} must be a 1-D array of whole numbers, not {axis.dtype} "
                                f"of {axis.ndim} dimensions")
            if axis.dtype.kind == "i" and axis.size > 0 and axis.min() < 0:
                raise ValueError(f"the triplets' {name} hold a negative coordinate, {axis.min()}")
            coordinates.append(numpy.ascontiguousarray(axis, dtype=numpy.uint64))
        values = _labelled_values(values)
        if getattr(values, "ndim", 1) != 1:
            raise ValueError("the triplets' values must be a 1-D array")
        self._core.add_triplets(coordinates[0], coordinates[1], _matrix_of(values))

    def _grid_key(self):
        return self._shape, [pair for pair in _option_pairs("Bins", self._keywords) if pair[0] in _GRID_OPTIONS]

    def merge(self, other):
        """Adds other's cells (Bins of the same matrix, grid and other cells) into these bins.

        The window grows to hold other's where it must. other is left as it was.
        """
        if not isinstance(other, Bins):
            raise TypeError(f"Bins merge with Bins, not {type(other).__name__}")
        if other._grid_key() != self._grid_key():
            raise ValueError(f"Bins of a {other._shape[0]} x {other._shape[1]} matrix with "
                             f"{dict(other._grid_key()[1])} do not merge with bins of a "
                             f"{self._shape[0]} x {self._shape[1]} matrix with {dict(self._grid_key()[1])}")
        mine, theirs = self.window, other.window
        if theirs[2] * theirs[3] == 0:   # bins of no window hold no cell
            return
        if mine[2] * mine[3] == 0:
            both = theirs
        else:
            row, column = min(mine[0], theirs[0]), min(mine[1], theirs[1])
            both = (row, column, max(mine[0] + mine[2], theirs[0] + theirs[2]) - row,
                    max(mine[1] + mine[3], theirs[1] + theirs[3]) - column)
        if both != mine:
            grown = _heatmap.Bins(*self._shape, _option_pairs("Bins", self._keywords), both)
            if mine[2] * mine[3] > 0:
                grown.merge(self._core)
            self._core = grown
        self._core.merge(other._core)

    def planes(self):
        """The window's bins as numpy arrays of its shape, and the cells' counts and range.

        A dict: sum (float64), count (uint64), min and max (float32, NaN in a bin without a
        value); cells and missing (how many cells were added, how many of them missing), and
        low and high (their range, low > high before any value).
        """
        import numpy
        sums, counts, minima, maxima, cells, missing, low, high = self._core.planes()
        shape = self.window[2:]
        return {"sum": numpy.frombuffer(sums, numpy.float64).reshape(shape),
                "count": numpy.frombuffer(counts, numpy.uint64).reshape(shape),
                "min": numpy.frombuffer(minima, numpy.float32).reshape(shape),
                "max": numpy.frombuffer(maxima, numpy.float32).reshape(shape),
                "cells": cells, "missing": missing, "low": low, "high": high}

    def __reduce_ex__(self, protocol):
        planes = self._core.planes()
        if protocol >= 5:
            # Out of band where the pickler takes buffers apart (Dask's does): the planes then
            # cross between processes without being copied into the pickle's bytes and out.
            import pickle
            planes = tuple(pickle.PickleBuffer(plane) for plane in planes[:4]) + planes[4:]
        return _restore, (self._shape, self._keywords, self.window, planes)

    def _paint_pairs(self, function, options, allowed=None):
        """The pairs to paint with: the options the bins were made with, changed by options."""
        given = _canonical(options)
        for name in _GRID_OPTIONS:
            if name in given and (_option_pairs(function, {name: given[name]})
                                  != _option_pairs(function, {name: self._keywords.get(name)})):
                raise ValueError(f"{function}(): {name}= decides the bins' grid, and it is the one the "
                                 f"bins were made with: {self._keywords.get(name)!r}")
        keywords = {**self._keywords, **given}
        if allowed is not None and "format" in keywords and "format" not in given:
            del keywords["format"]
        return _option_pairs(function, keywords, allowed)

    def save(self, path, **options):
        """Writes the picture of the bins to the file at path, as heatmap.save writes the whole
        matrix's with fit=: any option of heatmap.save (reduce among them). Returns None."""
        import os
        from . import _warn
        _warn(self._core.save(os.fspath(path), self._paint_pairs("save", options)))

    def render(self, alpha=False, **options):
        """The picture's pixels as heatmap.render gives them: (height, width, 3 or 4) uint8."""
        import numpy
        from . import _warn
        pairs = self._paint_pairs("render", options, _RENDER_OPTIONS)
        pixels, height, width, channels, lines = self._core.render(pairs, bool(alpha))
        _warn(lines)
        return numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(height, width, channels)

    def picture(self, reduce=None, **options):
        """The picture as a heatmap.Picture (as heatmap.show returns), which Jupyter shows.

        reduce: 'mean' unless given here or when the bins were made.
        """
        from . import _warn
        pairs = self._paint_pairs("picture", {**options, "reduce": reduce}, _RENDER_OPTIONS)
        png, lines = self._core.encode(pairs + [("format", "png")])
        _warn(lines)
        return Picture(png)

    def __repr__(self):
        rows, columns = self.bin_shape
        return (f"<heatmap.Bins of a {self._shape[0]} x {self._shape[1]} matrix: {rows} x {columns} bins of "
                f"{self.side} x {self.side} cells, holding {self.window[2]} x {self.window[3]}>")
