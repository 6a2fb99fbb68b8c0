"""What heatmap paints: the object given, or what the extension reads in its place.

Arrays go to the extension as they are: it takes their buffer (PEP 3118) and reads the
memory in place. A DataFrame or a DataArray gives its values, a view where the library that
made it allows one; an object with only __array_interface__ gives its address, format, shape
and strides. Nothing here copies or converts values.
"""

import sys

from . import _heatmap

# numpy's typestr kind and size (after the byte order) as a buffer format's code.
_TYPESTR_CODES = {
    "b1": "?", "i1": "b", "u1": "B", "i2": "h", "u2": "H", "i4": "i", "u4": "I",
    "i8": "q", "u8": "Q", "f2": "e", "f4": "f", "f8": "d",
}

# numpy's dtype kinds with no number heatmap paints, in the words of the program's .npy reader.
_REFUSED_KINDS = {
    "c": "complex numbers ({}); heatmap paints real ones",
    "S": "strings ({}); heatmap paints numbers",
    "U": "strings ({}); heatmap paints numbers",
    "O": "Python objects ({}); heatmap paints numbers",
    "M": "dates and times ({}); heatmap paints numbers",
    "m": "time spans ({}); heatmap paints numbers",
    "V": "raw bytes or records ({}); heatmap paints numbers",
}


def _frame_values(frame):
    """A DataFrame's values: one dtype for all its columns, as an array holds one."""
    dtypes = {str(dtype) for dtype in frame.dtypes}
    if len(dtypes) > 1:
        raise TypeError(
            "The DataFrame's columns hold several dtypes (" + ", ".join(sorted(dtypes)) +
            "); heatmap paints one: convert them first, with frame.astype('float64') say")
    return frame.to_numpy()


def _labelled_values(data):
    """The values of a pandas or xarray object, without importing either library."""
    pandas = sys.modules.get("pandas")
    if pandas is not None:
        if isinstance(data, pandas.DataFrame):
            return _frame_values(data)
        if isinstance(data, pandas.Series):
            return data.to_numpy()
    xarray = sys.modules.get("xarray")
    if xarray is not None and isinstance(data, xarray.DataArray):
        return data.values
    return data


def names_of(data):
    """The names a pandas or xarray object gives its rows and columns, as lists of str (None
    for an axis without any), without importing either library."""
    pandas = sys.modules.get("pandas")
    if pandas is not None and isinstance(data, pandas.DataFrame):
        return [str(v) for v in data.index], [str(v) for v in data.columns]
    xarray = sys.modules.get("xarray")
    if xarray is not None and isinstance(data, xarray.DataArray) and data.ndim == 2:
        rows, columns = data.dims
        return ([str(v) for v in data[rows].values] if rows in data.coords else None,
                [str(v) for v in data[columns].values] if columns in data.coords else None)
    return None, None


def _description(data):
    """The (address, format, item size, shape, strides) tuple of an __array_interface__."""
    interface = data.__array_interface__
    typestr = interface["typestr"]
    refused = _REFUSED_KINDS.get(typestr[1:2])
    if refused:
        raise TypeError("The array holds " + refused.format(typestr))
    code = _TYPESTR_CODES.get(typestr[1:])
    if code is None or typestr[0] not in "<>|=":
        raise TypeError(f"The array holds values of a type heatmap does not read ({typestr})")
    if interface.get("mask") is not None:
        raise TypeError("heatmap reads arrays without a mask: missing cells are NaN")
    pointer = interface.get("data")
    if not isinstance(pointer, tuple):
        # The memory is another object's buffer: numpy reads that without a copy.
        import numpy
        return numpy.asarray(data)
    item_size = int(typestr[2:])
    shape = tuple(int(length) for length in interface["shape"])
    strides = interface.get("strides")
    if strides is None:   # C order
        strides, step = [], item_size
        for length in reversed(shape):
            strides.insert(0, step)
            step *= length
    order = {"|": "=", "=": "="}.get(typestr[0], typestr[0])
    return (int(pointer[0]), order + code, item_size, shape, tuple(int(stride) for stride in strides))


def matrix_of(data):
    """What the extension takes for data; raises TypeError for what is no array of numbers."""
    data = _labelled_values(data)
    if isinstance(data, (list, tuple)):
        raise TypeError(
            "heatmap paints arrays, not lists: numpy.asarray(data, dtype='float64') makes one, "
            "with the dtype said rather than guessed")
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(data, numpy.ma.MaskedArray):
        # Its buffer holds the values under the mask too, which would be painted as cells.
        raise TypeError("heatmap paints NaN cells as missing, not a mask: a.filled(numpy.nan) makes such an array "
                        "(of floats)")
    dtype = getattr(data, "dtype", None)
    kind = getattr(dtype, "kind", None)
    if isinstance(kind, str) and kind in _REFUSED_KINDS:
        raise TypeError("The array holds " + _REFUSED_KINDS[kind].format(dtype))
    if _heatmap.exports_buffer(data):
        return data
    if hasattr(data, "__array_interface__"):
        return _description(data)
    hint = ": numpy.asarray(data) makes one" if hasattr(data, "__array__") else ""
    raise TypeError(f"heatmap paints arrays: an object with the buffer protocol or __array_interface__, "
                    f"not {type(data).__name__}{hint}")
