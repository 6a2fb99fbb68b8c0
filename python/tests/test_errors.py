"""Every input and option heatmap refuses: the exception's type and words, never a crash."""
import numpy as np
import pytest

from conftest import heatmap, needs_png, smooth

# data, exception, words the message holds
BAD_DATA = {
    "three_dimensional": (np.zeros((4, 5, 3)), ValueError, "3-dimensional (4 x 5 x 3); heatmap paints 2-dimensional"),
    "leading_length_one": (np.zeros((1, 4, 5)), ValueError, "3-dimensional (1 x 4 x 5)"),
    "no_rows": (np.zeros((0, 5), np.float32), ValueError, "no cells (0 x 5)"),
    "no_columns": (np.zeros((5, 0), np.float32), ValueError, "no cells (5 x 0)"),
    "empty_row": (np.zeros(0), ValueError, "no cells (0)"),
    "complex": (np.zeros((2, 2), np.complex128), TypeError, "complex numbers (complex128); heatmap paints real ones"),
    "object": (np.array([[1, "a"]], dtype=object), TypeError, "Python objects (object)"),
    "strings": (np.array([["1.5"]]), TypeError, "strings (<U3)"),
    "dates": (np.zeros(3, "datetime64[s]"), TypeError, "dates and times (datetime64[s])"),
    "float128": (np.zeros((2, 2), np.longdouble), TypeError, "floats of another size"),
    "records": (np.zeros(3, [("a", "f4"), ("b", "i4")]), TypeError, "raw bytes or records"),
    "list_of_lists": ([[1.0, 2.0], [3.0, 4.0]], TypeError, "not lists: numpy.asarray(data, dtype="),
    "tuple": ((1.0, 2.0), TypeError, "not lists"),
    "number": (3.5, TypeError, "not float"),
    "text": ("1 2 3", TypeError, "not str"),
    "none": (None, TypeError, "not NoneType"),
    "masked": (np.ma.masked_invalid([[1.0, np.nan]]), TypeError, "not a mask: a.filled(numpy.nan)"),
    "only_array_method": (type("Lazy", (), {"__array__": lambda self: np.eye(2)})(), TypeError,
                          "not Lazy: numpy.asarray(data) makes one"),
    "all_missing": (np.full((2, 2), np.nan), heatmap.Error, "missing value"),
}


@pytest.mark.parametrize("name", list(BAD_DATA))
@pytest.mark.parametrize("call", ["save", "render", pytest.param("show", marks=needs_png)])
def test_bad_data(tmp_path, call, name):
    data, exception, words = BAD_DATA[name]
    functions = {"save": lambda: heatmap.save(tmp_path / "m.bmp", data), "render": lambda: heatmap.render(data),
                 "show": lambda: heatmap.show(data)}
    with pytest.raises(exception) as raised:
        functions[call]()
    assert words in str(raised.value)
    assert not (tmp_path / "m.bmp").exists()


def test_buffers_numpy_does_not_make():
    """Formats only other exporters write: refused by what the buffer's format says."""
    import array as arrays
    with pytest.raises(TypeError, match="strings"):
        heatmap.render(memoryview(b"abc").cast("c"))
    with pytest.raises(TypeError, match="buffer format"):
        heatmap.render(arrays.array("u", "abc"))


class BadInterface:
    def __init__(self, typestr):
        self.__array_interface__ = {"shape": (2,), "typestr": typestr, "data": (0, True), "version": 3}


@pytest.mark.parametrize("typestr, words", [("<c8", "complex numbers (<c8)"), ("<f16", "type heatmap does not read"),
                                            ("|O", "Python objects")])
def test_bad_interfaces(typestr, words):
    with pytest.raises(TypeError, match=words.replace("(", r"\(").replace(")", r"\)")):
        heatmap.render(BadInterface(typestr))


# keywords, the program's arguments for the same values (None: no such option)
BAD_OPTIONS = {
    "unknown_colormap": ({"colormap": "jet"}, ["--colormap=jet"]),
    "bad_clip": ({"clip": 60}, ["--clip=60"]),
    "clip_text": ({"clip": "lots"}, ["--clip=lots"]),
    "zero_scale": ({"scale": 0}, ["--scale=0"]),
    "bad_fit": ({"fit": "100"}, ["--fit=100"]),
    "fit_sides": ({"fit": (0, 10)}, ["--fit=0x10"]),
    "bad_reduce": ({"fit": (9, 9), "reduce": "median"}, ["--fit=9x9", "--reduce=median"]),
    "bad_origin": ({"origin": "left"}, ["--origin=left"]),
    "bad_missing_color": ({"missing_color": "grey"}, ["--missing-color=grey"]),
    "bad_threads": ({"threads": -2}, ["--threads=-2"]),
    "scale_with_fit": ({"scale": 2, "fit": (9, 9)}, ["--scale=2", "--fit=9x9"]),
    "reduce_without_fit": ({"reduce": "max"}, ["--reduce=max"]),
    "min_above_max": ({"vmin": 5, "vmax": 1}, ["--min=5", "--max=1"]),
    "log_with_negative_min": ({"log": True, "vmin": -1}, ["--log", "--min=-1"]),
}


@pytest.mark.parametrize("name", list(BAD_OPTIONS))
def test_bad_option_values_have_the_programs_words(program, name):
    keywords, arguments = BAD_OPTIONS[name]
    run = program(smooth(), *arguments)
    assert run.code == 1
    with pytest.raises(heatmap.OptionError) as raised:
        heatmap.render(smooth(), **keywords)
    assert isinstance(raised.value, ValueError) and isinstance(raised.value, heatmap.Error)
    assert str(raised.value) == run.out.splitlines()[1]   # after "UNIX"


# keywords, exception, words
BAD_KEYWORDS = {
    "unknown": ({"colour": "hot"}, TypeError, "render() got an unexpected keyword argument 'colour'"),
    "format_in_render": ({"format": "png"}, TypeError, "unexpected keyword argument 'format'"),
    "alias_and_name": ({"vmin": 1, "min": 2}, TypeError, "got both vmin= and min="),
    "flag_not_bool": ({"log": "yes"}, TypeError, "log= takes True or False"),
    "number_not_number": ({"vmax": [1]}, TypeError, "vmax= takes a number"),
    "bool_not_number": ({"vmax": True}, TypeError, "vmax= takes a number"),
    "integer_not_integer": ({"scale": 2.5}, TypeError, "scale= takes a whole number"),
    "fit_three_sides": ({"fit": (1, 2, 3)}, TypeError, "fit= takes (width, height)"),
    "colour_levels": ({"missing_color": (0, 0, 256)}, ValueError, "from 0 to 255"),
    "nul_in_title": ({"title": "a\0b"}, ValueError, "NUL"),
    "colormap_not_text": ({"colormap": 3}, TypeError, "colormap= takes a str"),
    "labels_not_a_mode": ({"labels": 2.5}, TypeError, "labels= takes True, 'auto', 'all', 'none', a number"),
    "row_names_of_another_length": ({"row_labels": ["a"]}, heatmap.Error, "rows but 1 row names"),
    "annotate_not_a_format": ({"annotate": 3}, TypeError, "annotate= takes a str"),
    "grid_not_a_colour": ({"grid": 3}, TypeError, "grid= takes 'RRGGBB'"),
}


@pytest.mark.parametrize("name", list(BAD_KEYWORDS))
def test_bad_keywords(name):
    keywords, exception, words = BAD_KEYWORDS[name]
    with pytest.raises(exception) as raised:
        heatmap.render(smooth(), **keywords)
    assert words in str(raised.value)


# data, keywords, the program's arguments: failures found once the conversion has begun
FAILURES = {
    "every_cell_missing": (np.full((3, 2), np.nan), {}, []),
    "ends_cross_the_data": (smooth(), {"vmin": 1000}, ["--min=1000"]),
    "nothing_above_zero_for_log": (-np.ones((2, 2)), {"log": True}, ["--log"]),
    "font_not_loaded": (smooth(), {"colorbar": True, "font": "/no/such/font.ttf"},
                        ["--colorbar", "--font=/no/such/font.ttf"]),
}


@pytest.mark.parametrize("name", list(FAILURES))
def test_failures_have_the_programs_line(program, name):
    data, keywords, arguments = FAILURES[name]
    run = program(data, *arguments)
    assert run.code == 1
    if "no text support" in run.out:
        pytest.skip("this build has no text support")
    with pytest.raises(heatmap.Error) as raised:
        heatmap.render(data, **keywords)
    assert not isinstance(raised.value, ValueError)
    # The program names its input file where the library names "the matrix".
    source = run.out.splitlines()[-1].split(" ")
    assert str(raised.value) == " ".join("the matrix" if word.endswith(".npy") else word for word in source)
