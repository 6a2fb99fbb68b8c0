#!/usr/bin/env python3
"""Reads the labels beside the picture back with tesseract-ocr, an independent reader: each row's
name must be read left of the picture within half a cell of its row's middle, each column's
below the picture within half a cell of its column's middle, for plain, transposed and upside
down pictures. Exits 77 (skipped) when tesseract, Pillow or DejaVu Sans is missing."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from colorbar_ocr_check import FONT, Image, read_words  # noqa: E402  (it skips without them)

HEATMAP = sys.argv[1]
ROWS, COLUMNS, SCALE = 7, 9, 30


def picture_box(image):
    """The picture's box: the pixels that are neither white nor grey text, left to right."""
    pixels = image.load()
    width, height = image.size
    coloured = [(x, y) for y in range(0, height, 2) for x in range(0, width, 2)
                if len(set(pixels[x, y][:3])) > 1]
    xs, ys = [x for x, _ in coloured], [y for _, y in coloured]
    return min(xs), min(ys), max(xs) + 2, max(ys) + 2


def check(name, options, row_names, column_names):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        text = os.path.join(work, "m.txt")
        with open(text, "w") as out:
            out.write("%d %d\n" % (ROWS, COLUMNS))
            for i in range(ROWS):
                out.write(" ".join(str(i * COLUMNS + j) for j in range(COLUMNS)) + "\n")
        picture = os.path.join(work, "m.png")
        subprocess.run([HEATMAP, "--labels=all", "--scale=%d" % SCALE, "--font=" + FONT, *options, text, picture],
                       check=True, capture_output=True)
        image = Image.open(picture).convert("RGB")
    left, top, right, bottom = picture_box(image)
    # Each label is read alone from the strip of its own row (column), half a cell either side
    # of the middle: read there, it stands within half a cell of where it belongs.
    for k, label in enumerate(row_names):
        strip = image.crop((0, top + k * SCALE, left, top + (k + 1) * SCALE))
        words = [w for w, *_ in read_words(strip, 7, "0123456789")]
        if words != [label]:
            failures.append("%s: row %d's strip reads %s where its label is %s" % (name, k, words, label))
    for k, label in enumerate(column_names):
        strip = image.crop((left + k * SCALE, bottom, left + (k + 1) * SCALE, image.size[1]))
        words = [w for w, *_ in read_words(strip, 8, "0123456789")]
        if words != [label]:
            failures.append("%s: column %d's strip reads %s where its label is %s" % (name, k, words, label))
    return failures


def main():
    rows, columns = [str(k) for k in range(ROWS)], [str(k) for k in range(COLUMNS)]
    failures = check("plain", [], rows, columns)
    failures += check("transposed", ["--transpose"], columns, rows)
    failures += check("upside down", ["--origin=lower"], rows[::-1], columns)
    for failure in failures:
        print(failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
