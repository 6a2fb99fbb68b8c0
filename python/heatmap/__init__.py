"""heatmap: a matrix of numbers as a false-colour picture, in Python.

    import numpy as np, heatmap
    a = np.random.default_rng(1).normal(size=(300, 400)).astype(np.float32)
    heatmap.save("a.png", a, colormap="viridis")     # the bytes `heatmap -c viridis a.npy a.png` writes
    rgb = heatmap.render(a, fit=(200, 200))          # (height, width, 3) uint8 pixels
    heatmap.show(a, colorbar=True)                   # a Picture, which a Jupyter cell shows

The picture is the one the program `heatmap` makes of the array saved with numpy.save: the
same values (each element becomes the float its decimal text would, NaN a missing cell), the
same shape (2-D; 1-D as one row; trailing dimensions of length 1 beyond the second dropped),
the same options.
The array is read where it lies, in any dtype numpy calls bool, int8 to int64, uint8 to
uint64, float16, float32 or float64, either byte order and any strides, without a copy, and
without the GIL, on every core unless threads= says otherwise.

Options are keyword arguments named after the program's long options: colormap (or cmap),
reverse, min and max (or vmin and vmax), clip, center, log, missing_color ('RRGGBB' or
(r, g, b)), scale, fit ((width, height) or 'WxH'), reduce, origin ('upper' or 'lower'),
transpose, colorbar, colorbar_label, title, font, threads, and for save format ('png' or
'bmp'). None means not given. An unknown keyword is a TypeError; a value the program refuses
is an OptionError (a ValueError) with the program's words; a failed conversion is an Error
(a RuntimeError) with the line the program prints. The program's warnings become
HeatmapWarning warnings.

Refused, with a TypeError: lists (numpy.asarray(data, dtype=...) says what they hold),
complex numbers, strings, objects, dates, records, masked arrays (a.filled(numpy.nan));
with a ValueError: an array of more than 2 dimensions, or without cells.

A matrix that no one place holds: heatmap.Bins, its bins made a block at a time and merged;
heatmap.dask paints a Dask array or a DataFrame of triplets with them on a cluster.
"""

import os
import warnings as _warnings

from . import _heatmap
from ._bins import Bins
from ._data import matrix_of as _matrix_of
from ._data import names_of as _names_of
from ._options import RENDER_OPTIONS as _RENDER_OPTIONS
from ._options import option_pairs as _option_pairs
from ._picture import Picture

Error = _heatmap.Error
OptionError = _heatmap.OptionError
__version__ = _heatmap.version()
__all__ = ["save", "render", "show", "Bins", "Picture", "Error", "OptionError", "HeatmapWarning"]


class HeatmapWarning(UserWarning):
    """A line the program prints on standard error and goes on: missing cells, a note, a hint."""


def _warn(lines):
    for line in lines:
        _warnings.warn(line, HeatmapWarning, stacklevel=3)


def _pairs(function, data, options, allowed=None):
    """The options' pairs, with the names a DataFrame or a DataArray gives its rows and columns
    where the options give none: they are shown where labels= asks for them."""
    pairs = _option_pairs(function, options, allowed)
    given = {name for name, _ in pairs}
    for option, names in zip(("row-names", "column-names"), _names_of(data)):
        if names is not None and option not in given:
            pairs.insert(0, (option, names))
    return pairs


def save(path, data, **options):
    """Writes the picture of data to the file at path, as the program writes it. Returns None.

    path: a str, bytes or path-like. A name ending in .png (in any case) gets a PNG file, any
    other a BMP file, unless format= says. data: a 2-D array (1-D: one row; trailing
    dimensions of length 1 beyond the second dropped) of bool, integers or floats, in any
    byte order and with any strides, or anything with the buffer protocol or __array_interface__; a pandas
    DataFrame or Series; an xarray DataArray. The bytes are those of
    `heatmap [OPTIONS] data.npy path` for the array saved with numpy.save. The file is
    replaced only once the picture is whole: on failure the old file is kept, no other is
    left, and heatmap.Error is raised with the line the program prints.

    Options, each named after the program's long option (None: not given):
      colormap, cmap     hot (default), gray, viridis, magma, inferno, plasma, cividis,
                         coolwarm; NAME_r reversed
      reverse            True: the map from its other end
      min, vmin          the scale's low end instead of the data's
      max, vmax          the scale's high end instead of the data's
      clip               P: robust ends, the P-th and (100 - P)-th percentiles
      center             V: ends symmetric about V
      log                True: a logarithmic scale
      missing_color      'RRGGBB', '#RRGGBB' or (r, g, b): missing cells' colour (default
                         grey; transparent in a PNG)
      scale              N: every cell N x N pixels
      fit                (W, H) or 'WxH': the picture fits inside W x H pixels
      reduce             'mean' (default), 'max', 'min' or 'sum': what a bin shows with fit
      origin             'upper' (default) or 'lower': row 0 at the bottom
      transpose          True: the matrix's rows are the picture's columns
      colorbar           True: a white canvas with the colour scale beside the picture
      colorbar_label     the bar's label
      title              a title above the picture
      font               a font file for the text (default: fontconfig's sans-serif)
      threads            N threads (default: one on each CPU the process may use)
      format             'png' or 'bmp', whatever the name
      labels             True, 'auto', 'all', 'none' or N: the rows' and columns' names beside
                         the picture (a DataFrame's index and columns, else the indices)
      row_labels, column_labels  the same for one axis, or the names themselves, a sequence
      annotate           True or a printf format ('%.1f'): each cell's value in the cell
      grid               True or a colour: lines between the cells
    An unknown keyword is a TypeError; a value of the wrong type a TypeError; a value the
    program refuses heatmap.OptionError (a ValueError), in the program's words. The
    program's warnings (missing cells counted, say) become HeatmapWarning warnings.
    """
    pairs = _pairs("save", data, options)
    _warn(_heatmap.save(_matrix_of(data), os.fspath(path), pairs))


def render(data, alpha=False, **options):
    """The picture of data as a numpy array of uint8: (height, width, 3) RGB, or RGBA.

    The pixels are those of the file heatmap.save writes for the same data and options (a
    BMP's: missing cells in the missing colour, grey unless missing_color= says). With
    alpha=True the array is (height, width, 4) and missing cells are transparent (alpha 0),
    as in a PNG file without missing_color=. The array is writable and owns its memory.

    data and options as for heatmap.save, without format=.
    """
    try:
        import numpy
    except ImportError:
        raise ImportError("heatmap.render returns a numpy array, and numpy is not installed "
                          "(Debian: python3-numpy); heatmap.save and heatmap.show work without it") from None
    pairs = _pairs("render", data, options, _RENDER_OPTIONS)
    pixels, height, width, channels, lines = _heatmap.render(_matrix_of(data), pairs, bool(alpha))
    _warn(lines)
    return numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(height, width, channels)


def show(data, **options):
    """The picture of data as a Picture, which a Jupyter cell shows: the PNG file save writes.

    data and options as for heatmap.save, without format=.
    """
    pairs = _pairs("show", data, options, _RENDER_OPTIONS)
    png, lines = _heatmap.encode(_matrix_of(data), pairs + [("format", "png")])
    _warn(lines)
    return Picture(png)
