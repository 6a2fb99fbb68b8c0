"""heatmap.render against the program's picture of the same array saved with numpy.save,
pixel for pixel: every dtype and byte order, every memory layout a view can have, the
other kinds of input, and the options."""
from pathlib import Path

import numpy as np
import pytest

from conftest import bmp_pixels, heatmap, needs_png, png_pixels, smooth, values_of

DTYPES = ["f2", "f4", "f8", "i1", "i2", "i4", "i8", "u1", "u2", "u4", "u8", "b1"]


def check_same_picture(program, array, shown=None, arguments=(), **options):
    """render(shown, **options) against the program run on array with arguments (shown
    defaults to array itself)."""
    run = program(array, *arguments)
    assert run.code == 0, run.out
    assert np.array_equal(heatmap.render(array if shown is None else shown, **options), bmp_pixels(run.bytes))


@pytest.mark.parametrize("order", ["<", ">"], ids=["little", "big"])
@pytest.mark.parametrize("dtype", DTYPES)
def test_every_dtype_and_byte_order(program, dtype, order):
    array = values_of(dtype, (9, 14)).astype(np.dtype(dtype).newbyteorder(order))
    check_same_picture(program, array)


def layouts():
    base = values_of("f8", (40, 33))
    fortran = np.asfortranarray(base)
    with np.errstate(over="ignore"):   # float64's largest values become float32's infinities
        big_endian = base.astype(">f4")
    read_only = base.copy()
    read_only.flags.writeable = False
    return {
        "c_order": base,
        "fortran_order": fortran,
        "negative_and_step_strides": base[::-2, ::3],
        "transposed_view": base.T,
        "fortran_big_endian_slice": np.asfortranarray(big_endian)[3:30:2, ::-1],
        "read_only": read_only,
        "one_dimensional": base[5],
        "one_dimensional_strided": base[::-3, 4],
        "column_broadcast": np.broadcast_to(base[:1], (12, 33)),   # a zero row stride
        "trailing_length_one": base[:, :, np.newaxis],
        "column": base[:, 7:8],                    # N x 1: a column, as numpy and the program have it
        "column_of_three_dimensions": base[:, 7:8, np.newaxis],
        "single_cell": np.array(2.5),
    }


@pytest.mark.parametrize("name", list(layouts()))
def test_every_layout(program, name):
    array = layouts()[name]
    check_same_picture(program, array)


def test_a_column_is_painted_as_one():
    assert heatmap.render(np.arange(5, dtype=np.float32).reshape(5, 1)).shape == (5, 1, 3)
    assert heatmap.render(np.arange(5, dtype=np.float32)).shape == (1, 5, 3)


def test_memory_mapped_array(program, tmp_path):
    path = tmp_path / "m.npy"
    np.save(path, smooth(300, 200))
    mapped = np.load(path, mmap_mode="r")
    assert isinstance(mapped, np.memmap) and not mapped.flags.writeable
    check_same_picture(program, np.asarray(mapped), shown=mapped, arguments=["--fit=64x64"], fit=(64, 64))


def test_buffers_without_numpy(program):
    """Objects of the standard library with the buffer protocol: array.array, a memoryview."""
    import array as arrays
    values = arrays.array("d", [3.0, -1.5, float("nan"), 7.25, 0.0, 2.0])
    expected = np.array(values)
    check_same_picture(program, expected, shown=values)
    check_same_picture(program, expected.reshape(2, 3), shown=memoryview(values).cast("B").cast("d", (2, 3)))
    check_same_picture(program, expected[::-2], shown=memoryview(values)[::-2])


class InterfaceOnly:
    """An array seen only through __array_interface__, with no buffer protocol."""

    def __init__(self, array):
        self.array = array   # keeps the memory alive
        self.__array_interface__ = array.__array_interface__


@pytest.mark.parametrize("view", ["c_order", "strided", "big_endian"])
def test_array_interface(program, view):
    base = values_of("i2", (20, 30))
    array = {"c_order": base, "strided": base[::-3, 1::2], "big_endian": base.astype(">u2")}[view]
    check_same_picture(program, array, shown=InterfaceOnly(array))


def test_dataframe(program):
    pandas = pytest.importorskip("pandas")
    values = smooth(20, 8, np.float64)
    frame = pandas.DataFrame(values, index=[f"r{k}" for k in range(20)], columns=list("abcdefgh"))
    check_same_picture(program, values, shown=frame, arguments=["-c", "viridis"], colormap="viridis")
    check_same_picture(program, values[:, 2], shown=frame["c"])


def test_dataarray(program):
    xarray = pytest.importorskip("xarray")
    values = smooth(16, 12)
    check_same_picture(program, values, shown=xarray.DataArray(values, dims=("y", "x")), arguments=["--origin=lower"],
                       origin="lower")


# keywords, and the same options on the command line
OPTION_CASES = {
    "colormap": ({"colormap": "viridis"}, ["--colormap=viridis"]),
    "cmap_reversed": ({"cmap": "magma_r"}, ["--colormap=magma_r"]),
    "reverse": ({"colormap": "cividis", "reverse": True}, ["-c", "cividis", "--reverse"]),
    "vmin_vmax": ({"vmin": -20, "vmax": 60.5}, ["--min=-20", "--max=60.5"]),
    "min_max_floats": ({"min": 0.1, "max": np.float32(77.3)}, ["--min=0.1", f"--max={float(np.float32(77.3))!r}"]),
    "clip": ({"clip": 5}, ["--clip=5"]),
    "center": ({"colormap": "coolwarm", "center": 10.0}, ["-c", "coolwarm", "--center=10.0"]),
    "log": ({"log": True}, ["--log"]),
    "missing_color_text": ({"missing_color": "#00ff7f"}, ["--missing-color=00ff7f"]),
    "missing_color_levels": ({"missing_color": (1, 2, 250)}, ["--missing-color=0102fa"]),
    "scale": ({"scale": 3}, ["--scale=3"]),
    "fit_tuple": ({"fit": (20, 15)}, ["--fit=20x15"]),
    "fit_text_reduce": ({"fit": "25x25", "reduce": "max"}, ["--fit=25x25", "--reduce=max"]),
    "origin_transpose": ({"origin": "lower", "transpose": True}, ["--origin=lower", "--transpose"]),
    "threads": ({"threads": 1}, ["--threads=1"]),
    "false_flags_and_none": ({"log": False, "transpose": False, "min": None}, []),
}


@pytest.mark.parametrize("name", list(OPTION_CASES))
def test_options(program, name):
    keywords, arguments = OPTION_CASES[name]
    array = smooth()
    run = program(array, *arguments)
    assert run.code == 0, run.out
    assert np.array_equal(heatmap.render(array, **keywords), bmp_pixels(run.bytes))


DEJAVU = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")


@pytest.mark.parametrize("font", [None, DEJAVU], ids=["fontconfig", "font_file"])
def test_canvas(program, font):
    """A colour bar and a title: the canvas's pixels, where this build draws text."""
    if font is not None and not font.exists():
        pytest.skip(f"{font} is not installed")
    array = smooth()
    arguments = ["--colorbar", "--title=Waves", "--colorbar-label=Height"] + ([f"--font={font}"] if font else [])
    run = program(array, *arguments)
    if run.code != 0 and "no text support" in run.out:
        pytest.skip("this build has no text support")
    assert run.code == 0, run.out
    rendered = heatmap.render(array, colorbar=True, title="Waves", colorbar_label="Height", font=font)
    assert np.array_equal(rendered, bmp_pixels(run.bytes))


@needs_png
@pytest.mark.parametrize("keywords, arguments", [({}, []), ({"missing_color": "102030"}, ["--missing-color=102030"])],
                         ids=["transparent", "missing_colour"])
def test_alpha_is_the_png_files(program, keywords, arguments):
    array = smooth()
    run = program(array, *arguments, name="out.png")
    assert run.code == 0, run.out
    rendered = heatmap.render(array, alpha=True, **keywords)
    assert rendered.shape == (37, 53, 4)
    assert np.array_equal(rendered, png_pixels(run.bytes, "RGBA"))
    assert np.array_equal(rendered[..., 3] == 0, np.isnan(array) & (not keywords))


def test_result_is_a_writable_array_of_its_own():
    rendered = heatmap.render(smooth())
    assert rendered.dtype == np.uint8 and rendered.shape == (37, 53, 3) and rendered.flags.writeable


def test_warnings_are_the_programs(program):
    array = smooth() - 50
    run = program(array, "--log")
    assert run.code == 0 and run.err
    with pytest.warns(heatmap.HeatmapWarning) as caught:
        heatmap.render(array, log=True)
    assert [str(warning.message) for warning in caught] == run.err.splitlines()


def test_a_frames_names_label_its_rows_and_columns(tmp_path):
    """A DataFrame's index and columns are the labels the program draws for its CSV file."""
    pandas = pytest.importorskip("pandas")
    import subprocess
    from conftest import PROGRAM, PROGRAM_ENVIRONMENT
    if not PROGRAM.exists():
        pytest.skip(f"the program is not built at {PROGRAM}")
    frame = pandas.DataFrame(np.round(smooth(6, 5, np.float64), 3), index=[f"row {k}" for k in range(6)],
                             columns=["alpha", "beta", "gamma", "delta", "epsilon"])
    csv, picture = tmp_path / "frame.csv", tmp_path / "frame.bmp"
    frame.to_csv(csv)
    options = ["--labels", "--annotate=%.1f", "--grid", "-c", "viridis"]
    subprocess.run([str(PROGRAM), *options, str(csv), str(picture)], check=True, capture_output=True,
                   env=PROGRAM_ENVIRONMENT)
    shown = heatmap.render(frame, labels=True, annotate="%.1f", grid=True, colormap="viridis")
    assert np.array_equal(shown, bmp_pixels(picture.read_bytes()))
    # Names given as sequences do what the frame's do.
    named = heatmap.render(frame.to_numpy(), row_labels=list(frame.index), column_labels=list(frame.columns),
                           annotate="%.1f", grid=True, colormap="viridis")
    assert np.array_equal(named, shown)


@pytest.mark.parametrize("keywords, message", [
    ({"labels": "some"}, "Bad value for --labels: some"),
    ({"annotate": "%s"}, "Bad value for --annotate: %s"),
    ({"grid": "green"}, "Bad value for --grid: green"),
    ({"row_labels": ["a", "b"]}, "The matrix has 3 rows but 2 row names"),
])
def test_labels_annotations_and_grids_that_are_refused(keywords, message):
    with pytest.raises((heatmap.OptionError, heatmap.Error)) as raised:
        heatmap.render(np.ones((3, 4), dtype=np.float32), **keywords)
    assert message in str(raised.value)
