"""The buffer formats of PEP 3118 that numpy's buffers do not show: every byte-order prefix and
the native sizes of 'l' and 'L', given to the extension as an array description, against the
picture of the same values in numpy's own buffer."""
import re

import numpy as np
import pytest

from conftest import heatmap, values_of
from heatmap import _heatmap

# format, the numpy dtype of the same memory
FORMATS = {
    "no_prefix_l": ("l", np.dtype("=i8") if np.dtype("l").itemsize == 8 else np.dtype("=i4")),
    "at_L": ("@L", np.dtype("=u8") if np.dtype("L").itemsize == 8 else np.dtype("=u4")),
    "equals_l_is_four_bytes": ("=l", np.dtype("=i4")),
    "little_L": ("<L", np.dtype("<u4")),
    "big_q": (">q", np.dtype(">i8")),
    "network_h": ("!h", np.dtype(">i2")),
    "network_e": ("!e", np.dtype(">f2")),
    "equals_question_mark": ("=?", np.dtype("?")),
    "little_d": ("<d", np.dtype("<f8")),
    "big_f": (">f", np.dtype(">f4")),
}


def pixels(description):
    buffer, height, width, channels, _ = _heatmap.render(description, [], False)
    return np.frombuffer(buffer, np.uint8).reshape(height, width, channels)


@pytest.mark.parametrize("name", list(FORMATS))
def test_prefixes_and_sizes(name):
    code, dtype = FORMATS[name]
    array = values_of(dtype.newbyteorder("="), (7, 9)).astype(dtype)[::2, ::-1]
    description = (array.ctypes.data, code, dtype.itemsize, array.shape, array.strides)
    assert np.array_equal(pixels(description), heatmap.render(array))


@pytest.mark.parametrize("code, size", [("=l", 8), ("h", 4), ("<d", 4), ("?", 2)])
def test_item_size_must_be_the_formats(code, size):
    array = np.zeros((2, 2), f"u{size}")
    with pytest.raises(TypeError, match=re.escape(f"items of {size} bytes where buffer format '{code}' has")):
        pixels((array.ctypes.data, code, size, array.shape, array.strides))
