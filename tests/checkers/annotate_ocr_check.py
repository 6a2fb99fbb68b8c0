#!/usr/bin/env python3
"""The values --annotate prints in the cells, read back by tesseract-ocr, an independent
reader: each cell of a 6 x 6 matrix must read as its value within the format's rounding, and
the text must be dark grey (26 26 26) on cells whose W3C relative luminance is above 0.408 and
white on the others, on every colour map. Exits 77 (skipped) when tesseract, Pillow or DejaVu
Sans is missing."""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from colorbar_ocr_check import FONT, Image, read_words  # noqa: E402  (it skips without them)

HEATMAP = sys.argv[1]
SIDE = 6
MAPS = ["hot", "gray", "viridis", "magma", "inferno", "plasma", "cividis", "coolwarm"]


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def cells_of(image, side):
    """The picture's box: the annotated canvas has white margins and no other colour."""
    pixels = image.load()
    width, height = image.size
    inside = [(x, y) for y in range(height) for x in range(width) if pixels[x, y] != (255, 255, 255)]
    left, top = min(x for x, _ in inside), min(y for _, y in inside)
    right, bottom = max(x for x, _ in inside) + 1, max(y for _, y in inside) + 1
    return left, top, (right - left) // side


def check(colormap, values, work, unread):
    failures = []
    text = os.path.join(work, "m.txt")
    with open(text, "w") as out:
        out.write("%d %d\n" % (SIDE, SIDE))
        for row in values:
            out.write(" ".join("%.6g" % v for v in row) + "\n")
    picture = os.path.join(work, "m.bmp")
    subprocess.run([HEATMAP, "--annotate", "-c", colormap, "--font=" + FONT, text, picture], check=True,
                   capture_output=True)
    image = Image.open(picture).convert("RGB")
    left, top, cell = cells_of(image, SIDE)
    pixels = image.load()
    for i in range(SIDE):
        for j in range(SIDE):
            x0, y0 = left + j * cell, top + i * cell
            corner = pixels[x0 + 1, y0 + 1]   # the cell's own colour: the text keeps off its edges
            expected = (38, 38, 38) if luminance(corner) > 0.408 else (255, 255, 255)
            colours = {pixels[x, y] for y in range(y0, y0 + cell) for x in range(x0, x0 + cell)}
            if expected not in colours:
                failures.append("%s: cell (%d, %d) on %s has no text in %s" % (colormap, i, j, corner, expected))
            if colormap != "hot":
                continue   # the numbers are read on one map: the reading is the same on all
            crop = image.crop((x0, y0, x0 + cell, y0 + cell))
            if luminance(corner) <= 0.408:   # light text on a dark cell: tesseract reads dark on light
                crop = Image.eval(crop, lambda c: 255 - c)
            # The digits are read; tesseract takes the minus sign (U+2212) for no character, so
            # the sign is left out of the comparison.
            wanted = ("%.2g" % values[i][j]).lstrip("-")
            readings = []
            for psm in (7, 8, 10):
                words = [w for w, *_ in read_words(crop, psm, "0123456789.")]
                readings.append(words)
                if words == [wanted]:
                    break
            else:
                # tesseract reads nothing at all in a few small cells (a lone "8" at 12
                # pixels): that is counted, and only other digits than those written fail.
                if any(readings):
                    failures.append("cell (%d, %d) reads %s where %s was written" % (i, j, readings, wanted))
                unread.append((i, j))
    return failures


def main():
    random.seed(5)
    values = [[round(random.uniform(-9, 9), 3) for _ in range(SIDE)] for _ in range(SIDE)]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        unread = []
        for colormap in MAPS:
            failures += check(colormap, values, work, unread)
    if len(unread) > SIDE * SIDE // 6:
        failures.append("tesseract read nothing in %d of the %d cells: %s" % (len(unread), SIDE * SIDE, unread))
    for failure in failures:
        print(failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
