"""heatmap.show's Picture: the PNG file save writes, which Jupyter shows through _repr_png_."""
import numpy as np

from conftest import heatmap, needs_png, png_pixels, smooth


@needs_png
def test_picture_is_the_png_file(tmp_path):
    array = smooth()
    picture = heatmap.show(array, colormap="plasma", scale=2)
    heatmap.save(tmp_path / "m.png", array, colormap="plasma", scale=2)
    assert picture._repr_png_() == (tmp_path / "m.png").read_bytes()
    assert (picture.width, picture.height) == (106, 74)
    assert np.array_equal(png_pixels(picture.png, "RGBA"), heatmap.render(array, alpha=True, colormap="plasma", scale=2))
    picture.save(tmp_path / "again.png")
    assert (tmp_path / "again.png").read_bytes() == picture.png
    assert repr(picture).startswith("<heatmap.Picture 106 x 74")


def test_help_shows_the_docstrings():
    import pydoc
    text = pydoc.render_doc(heatmap.save, renderer=pydoc.plaintext)
    assert "Writes the picture of data to the file at path" in text and "format" in text
    assert "alpha=True" in heatmap.render.__doc__
