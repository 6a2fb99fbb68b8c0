"""heatmap.save writes the program's bytes, by the name or by format=, and on failure raises
the program's message and leaves no file."""
import os

import numpy as np
import pytest

from conftest import heatmap, needs_png, smooth, values_of

# file name, keywords, the program's arguments
CASES = {
    "bmp": ("m.bmp", {}, []),
    "png_by_name": ("m.PNG", {}, []),
    "png_by_format": ("m.img", {"format": "png"}, ["--format=png"]),
    "bmp_by_format": ("m.png", {"format": "bmp"}, ["--format=bmp"]),
    "png_options": ("m.png", {"cmap": "viridis", "fit": (30, 30), "missing_color": "ffffff"},
                    ["-c", "viridis", "--fit=30x30", "--missing-color=ffffff"]),
    "bmp_scaled_lower": ("m.bmp", {"scale": 2, "origin": "lower", "vmax": 40}, ["-s", "2", "--origin=lower", "--max=40"]),
    "png_every_entry_and_missing": ("m.png", {"colormap": "gray"}, ["-c", "gray"]),
}
PNG_CASES = {"png_by_name", "png_by_format", "png_options", "png_every_entry_and_missing"}


@pytest.mark.parametrize("name", [pytest.param(name, marks=[needs_png] if name in PNG_CASES else [])
                                  for name in CASES])
def test_bytes_are_the_programs(program, tmp_path, name):
    file_name, keywords, arguments = CASES[name]
    array = smooth(120, 90) if name != "png_every_entry_and_missing" else np.linspace(0, 1, 600).reshape(20, 30)
    if name == "png_every_entry_and_missing":
        array[3, 3] = np.nan   # 257 colours: a true-colour PNG with a transparent key
    run = program(array, *arguments, name=file_name)
    assert run.code == 0, run.out
    path = tmp_path / file_name
    assert heatmap.save(path, array, **keywords) is None
    assert path.read_bytes() == run.bytes


@needs_png
def test_canvas_bytes(program, tmp_path):
    array = values_of("u2", (40, 60))
    run = program(array, "--colorbar", "--title=Counts", name="c.png")
    if run.code != 0 and "no text support" in run.out:
        pytest.skip("this build has no text support")
    heatmap.save(str(tmp_path / "c.png"), array, colorbar=True, title="Counts")
    assert (tmp_path / "c.png").read_bytes() == run.bytes


def test_path_like_and_bytes_names(tmp_path):
    array = smooth()
    heatmap.save(tmp_path / "a.bmp", array)
    heatmap.save(os.fsencode(tmp_path / "b.bmp"), array)
    assert (tmp_path / "a.bmp").read_bytes() == (tmp_path / "b.bmp").read_bytes()


def test_failure_raises_the_programs_line_and_leaves_the_old_file(program, tmp_path):
    """A scale whose ends cross the data's: the Error, and the old picture kept."""
    array = smooth()
    run = program(array, "--min=1000")
    assert run.code == 1
    place = tmp_path / "place"
    place.mkdir()
    path = place / "kept.bmp"
    path.write_bytes(b"old picture")
    with pytest.raises(heatmap.Error) as raised:
        heatmap.save(path, array, min=1000)
    # The program names its input file, the library its matrix: the line is the same otherwise.
    assert str(raised.value).split(" for ")[0] == run.out.splitlines()[-1].split(" for ")[0]
    assert path.read_bytes() == b"old picture"
    assert os.listdir(place) == ["kept.bmp"]   # no temporary file left beside it


def test_unwritable_place(tmp_path):
    with pytest.raises(heatmap.Error, match="Could not open"):
        heatmap.save(tmp_path / "no-such-directory" / "m.bmp", smooth())
