"""What the tests share: the module under test, the program beside it, and the pictures the
program makes of an array saved with numpy.save, decoded here (BMP) and by Pillow (PNG)."""
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
# The module CMake built (run_tests.py says where), else the default build directory's, else
# whatever heatmap is installed.
MODULE_DIR = Path(os.environ.get("HEATMAP_MODULE_DIR", ROOT / "build" / "python"))
if (MODULE_DIR / "heatmap").is_dir():
    sys.path.insert(0, str(MODULE_DIR))
PROGRAM = Path(os.environ.get("HEATMAP_PROGRAM", ROOT / "build" / "heatmap"))
# A sanitizer's runtime preloaded for the module (CMake's HEATMAP_SANITIZE) is not the program's,
# which carries its own: HEATMAP_PROGRAM_UNLOAD names the variable to keep from it.
PROGRAM_ENVIRONMENT = {name: value for name, value in os.environ.items()
                       if name != os.environ.get("HEATMAP_PROGRAM_UNLOAD")}

import heatmap  # noqa: E402


def pytest_configure(config):
    # Most fixtures hold NaN cells, whose count the library reports as the program does; the
    # tests that check warnings catch them with pytest.warns all the same.
    config.addinivalue_line("filterwarnings", "ignore::heatmap.HeatmapWarning")


def _png_supported():
    try:
        heatmap.show(np.ones((1, 1), np.float32))
    except heatmap.OptionError as error:
        if "no PNG support" not in str(error):
            raise
        return False
    return True


# For the tests of PNG files, which a build without libpng does not write.
needs_png = pytest.mark.skipif(not _png_supported(), reason="this build has no PNG support")


def _little(data, offset, size):
    return int.from_bytes(data[offset:offset + size], "little", signed=True)


def bmp_pixels(data):
    """A 24-bit BMP file's pixels as (height, width, 3) RGB, rows from the top."""
    assert data[:2] == b"BM" and _little(data, 28, 2) == 24
    start, width, height = _little(data, 10, 4), _little(data, 18, 4), _little(data, 22, 4)
    row_bytes = (3 * width + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, row_bytes * abs(height), start).reshape(abs(height), row_bytes)
    pixels = rows[:, :3 * width].reshape(abs(height), width, 3)[:, :, ::-1]   # BGR to RGB
    return pixels[::-1] if height > 0 else pixels   # a positive height is stored bottom-up


def png_pixels(data, mode):
    """A PNG file's pixels, decoded by Pillow, in mode ("RGB" or "RGBA")."""
    import io
    Image = pytest.importorskip("PIL.Image")
    return np.asarray(Image.open(io.BytesIO(data)).convert(mode))


class Run:
    """The program's run on an array: its output file's bytes, standard output and error."""

    def __init__(self, completed, output):
        self.code = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr
        self.bytes = output.read_bytes() if output.exists() else None


@pytest.fixture
def program(tmp_path):
    """program(array, *arguments, name="out.bmp"): the program run on array saved with numpy.save."""
    if not PROGRAM.exists():
        pytest.skip(f"the program is not built at {PROGRAM}")
    counter = [0]

    def run(array, *arguments, name="out.bmp"):
        counter[0] += 1
        source = tmp_path / f"in{counter[0]}.npy"
        output = tmp_path / f"{counter[0]}-{name}"
        np.save(source, array)
        completed = subprocess.run([str(PROGRAM), *arguments, str(source), str(output)],
                                   capture_output=True, text=True, env=PROGRAM_ENVIRONMENT)
        return Run(completed, output)

    return run


def values_of(dtype, shape, seed=7):
    """A matrix of dtype with the edges of its kind first: extremes, signed zeros, NaN,
    infinities, subnormals, integers beyond 2^53 whose float is rounded twice."""
    rng = np.random.default_rng(seed)
    dtype = np.dtype(dtype)
    count = int(np.prod(shape))
    if dtype.kind == "b":
        return (rng.random(count) < 0.5).reshape(shape)
    if dtype.kind == "f":
        info = np.finfo(dtype)
        special = [1 / 3, np.nan, np.inf, -np.inf, -0.0, 0.0, info.max, -info.max, info.tiny, info.tiny / 4]
        values = np.concatenate([np.array(special, dtype), (rng.standard_normal(count) * 1000).astype(dtype)])
    else:
        info = np.iinfo(dtype)
        special = [info.min, info.max, 0, 1, info.max // 3]
        if dtype == np.int64:
            special += [2 ** 60 + 2 ** 36 + 1, 2 ** 53 + 1, -(2 ** 62) - 2 ** 38 - 1]
        if dtype == np.uint64:
            special += [2 ** 63 + 2 ** 39 + 1, 2 ** 64 - 1]
        randoms = rng.integers(info.min, info.max, size=count, dtype=dtype, endpoint=True)
        values = np.concatenate([np.array(special, dtype), randoms])
    return values[:count].reshape(shape)


def smooth(rows=37, columns=53, dtype=np.float32):
    """A field whose picture uses many entries of the map, with NaN cells on a diagonal."""
    y, x = np.mgrid[0:rows, 0:columns]
    field = (np.sin(x / 5.0) * np.cos(y / 7.0) * 100 + x).astype(dtype)
    if np.dtype(dtype).kind == "f":
        field[(x - y) % 11 == 0] = np.nan
    return field
