"""heatmap.Picture: a PNG file in memory, which Jupyter shows."""

import os


class Picture:
    """A picture as heatmap.show makes it: the bytes of the PNG file heatmap.save would write.

    A Jupyter cell whose value is a Picture shows it (through _repr_png_). width and height are
    the picture's in pixels; png is the file's bytes; save(path) writes them.
    """

    __slots__ = ("png", "width", "height")

    def __init__(self, png):
        if not isinstance(png, bytes) or png[:8] != b"\x89PNG\r\n\x1a\n" or len(png) < 24:
            raise ValueError("a Picture holds a PNG file's bytes")
        self.png = png
        # IHDR comes first: its width and height, big-endian, at bytes 16 and 20.
        self.width = int.from_bytes(png[16:20], "big")
        self.height = int.from_bytes(png[20:24], "big")

    def _repr_png_(self):
        return self.png

    def save(self, path):
        """Writes the PNG file to path (a str or a path-like object)."""
        with open(os.fspath(path), "wb") as out:
            out.write(self.png)

    def __repr__(self):
        return f"<heatmap.Picture {self.width} x {self.height}, {len(self.png)} bytes of PNG>"
