#!/usr/bin/env python3
"""Reads the colour bar's tick labels, the bar's label and the title back with an independent
reader, tesseract-ocr, from pictures heatmap drew in DejaVu Sans: every number the bar should
show must be read, at the height of its value on the bar, and the words must be the ones given.
Exits 77 (skipped) when tesseract, Pillow or the font is missing."""
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TESSERACT = shutil.which("tesseract")
try:
    from PIL import Image
except ImportError:
    Image = None
if TESSERACT is None or Image is None or not os.path.exists(FONT):
    print("tesseract, Pillow or %s is missing; skipping" % FONT)
    sys.exit(77)

# Pixels are read larger than drawn, as tesseract reads text best some 30 pixels high. Its
# reading of one size can slip on a glyph (at 4 times, 13-pixel "50" reads as "10"), so a
# reading that disagrees is taken again at the next size before it counts as a failure.
ENLARGEMENTS = (3, 5)
# How far a label's middle may lie from its value's row on the bar, in the canvas's pixels.
ROWS_OFF = 3


def cases():
    """(name, rows, columns, values low and high, options, labels the bar shows, bottom to top).
    A linear bar's labels share one number of decimals; its minus signs (U+2212) read as '-'."""
    # A picture of 40 rows at --scale 1 has the least bar, 100 rows: room for fewer ticks.
    yield ("unit", 40, 60, 0.0, 1.0, ["--min=0", "--max=1", "-s", "1"], ["0.00", "0.25", "0.50", "0.75", "1.00"])
    # Two lines apart the least bar would mark 1.5 and 2.0 alone: its labels stand a digit's
    # height and a gap apart instead.
    yield ("short", 40, 60, 1.05, 2.2, ["--min=1.05", "--max=2.2", "-s", "1"], ["1.2", "1.4", "1.6", "1.8", "2.0", "2.2"])
    yield ("signed", 300, 200, -154.3, 154.6, ["--min=-154.3", "--max=154.6"],
           ["-150", "-100", "-50", "0", "50", "100", "150"])
    yield ("decades", 120, 200, 6.2, 2.6e8, ["--log", "--min=6.2", "--max=2.6e8", "-s", "1"],
           ["100", "10000", "1e+06", "1e+08"])
    yield ("decades-enlarged", 120, 200, 6.2, 2.6e8, ["--log", "--min=6.2", "--max=2.6e8", "-s", "3"],
           ["10", "100", "1000", "10000", "100000", "1e+06", "1e+07", "1e+08"])
    yield ("small", 700, 500, 1e-5, 1e-3, ["--log", "--min=1e-5", "--max=1e-3", "-c", "magma"],
           ["1e-05", "0.0001", "0.001"])
    yield ("enlarged", 100, 80, 0.001, 0.0015, ["--min=0.001", "--max=0.0015", "-s", "3", "-c", "cividis"],
           ["0.0010", "0.0011", "0.0012", "0.0013", "0.0014", "0.0015"])


def write_matrix(path, rows, columns, low, high, logarithmic, seed):
    rng = random.Random(seed)
    with open(path, "w") as out:
        out.write("%d %d\n" % (rows, columns))
        for _ in range(rows):
            if logarithmic:
                line = [math.exp(rng.uniform(math.log(low), math.log(high))) for _ in range(columns)]
            else:
                line = [rng.uniform(low, high) for _ in range(columns)]
            out.write(" ".join("%.6g" % min(max(v, low), high) for v in line) + "\n")


def is_bar_colour(pixel):
    # Right of the picture, a long run of anything but white (the canvas) and black (the
    # frame, the ticks) is the bar; the text's greys come in runs of a line's height at most.
    return pixel[:3] not in ((255, 255, 255), (0, 0, 0))


def find_bar(image, from_column):
    """The bar's columns and rows: the longest run of map colours in any column right of the
    picture, which ends at the first white column from from_column on."""
    width, height = image.size
    pixels = image.load()
    while any(pixels[from_column, y] != (255, 255, 255) for y in range(height)):
        from_column += 1
    best = (0, 0, 0, 0)   # length, column, top, bottom
    for x in range(from_column, width):
        y = 0
        while y < height:
            if not is_bar_colour(pixels[x, y]):
                y += 1
                continue
            top = y
            while y < height and is_bar_colour(pixels[x, y]):
                y += 1
            best = max(best, (y - top, -x, top, y))   # the leftmost of the longest
    _, column, top, bottom = best
    column = -column
    right = column
    while right + 1 < width and is_bar_colour(pixels[right + 1, (top + bottom) // 2]):
        right += 1
    return column, right, top, bottom


def read_words(image, psm, whitelist=None, enlarge=ENLARGEMENTS[0]):
    """tesseract's words in image, with their boxes in the image's pixels."""
    big = image.resize((image.size[0] * enlarge, image.size[1] * enlarge), Image.LANCZOS)
    padded = Image.new("RGB", (big.size[0] + 80, big.size[1] + 80), "white")
    padded.paste(big, (40, 40))
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "crop.png")
        padded.save(path)
        settings = ["-c", "tessedit_char_whitelist=" + whitelist] if whitelist else []
        run = subprocess.run([TESSERACT, path, "stdout", "--psm", str(psm), "-l", "eng"] + settings + ["tsv"],
                             capture_output=True, text=True, check=True)
    words = []
    for line in run.stdout.splitlines()[1:]:
        fields = line.split("\t")
        if len(fields) < 12 or not fields[11].strip() or float(fields[10]) < 0:
            continue
        left, top, width, height = (int(f) for f in fields[6:10])
        words.append((fields[11].strip(), (left - 40) / enlarge, (top - 40) / enlarge,
                      width / enlarge, height / enlarge))
    return words


def fraction_of(value, low, high, logarithmic):
    if logarithmic:
        return (math.log10(value) - math.log10(low)) / (math.log10(high) - math.log10(low))
    return (value - low) / (high - low)


def check_ticks(name, image, columns, scale, low, high, logarithmic, labels):
    failures = []
    left, right, top, bottom = find_bar(image, columns * scale)
    height = bottom - top
    # The labels stand right of the tick marks: from the first white column after them.
    pixels = image.load()
    x = right + 1
    while any(pixels[x, y][:3] != (255, 255, 255) for y in range(top, bottom)):
        x += 1
    # A block of lines, one label a line, of the characters %g writes.
    crop = image.crop((x, 0, image.size[0], image.size[1]))
    for enlarge in ENLARGEMENTS:
        words = read_words(crop, 6, "0123456789.e+-", enlarge)
        read = [(w, t + h / 2) for w, _, t, _, h in words]
        texts = [w for w, _ in sorted(read, key=lambda item: -item[1])]
        if texts == labels:
            break
        if enlarge == ENLARGEMENTS[0]:
            first_texts = texts
    if texts != labels:
        failures.append("%s: read %s (bottom to top) where the bar shows %s" % (name, first_texts, labels))
        return failures
    for label, middle in read:
        if label not in labels:
            continue
        expected = top + (1 - fraction_of(float(label), low, high, logarithmic)) * (height - 1) + 0.5
        if abs(middle - expected) > ROWS_OFF:
            failures.append("%s: %s read at row %.1f, its value's row is %.1f" % (name, label, middle, expected))
    return failures


def check_words(name, image, expected):
    readings = [" ".join(w for w, *_ in read_words(image, 7, None, enlarge)) for enlarge in ENLARGEMENTS]
    return [] if expected in readings else ["%s: read '%s' where '%s' was drawn" % (name, readings[0], expected)]


def main():
    heatmap = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for seed, (name, rows, columns, low, high, options, labels) in enumerate(cases()):
            logarithmic = "--log" in options
            scale = int(options[options.index("-s") + 1]) if "-s" in options else 1
            text = os.path.join(work, name + ".txt")
            picture = os.path.join(work, name + ".png")
            write_matrix(text, rows, columns, low, high, logarithmic, seed)
            if "-c" not in options:
                options = options + ["-c", "viridis"]
            subprocess.run([heatmap, "--colorbar", "--font=" + FONT, "-f", "png"] + options + [text, picture],
                           check=True, capture_output=True)
            image = Image.open(picture).convert("RGB")
            failures += check_ticks(name, image, columns, scale, low, high, logarithmic, labels)
        # The title above the picture, and the bar's label turned back to read across.
        text = os.path.join(work, "waves.txt")
        write_matrix(text, 150, 240, -1, 1, False, 99)
        picture = os.path.join(work, "words.png")
        subprocess.run([heatmap, "--colorbar", "--font=" + FONT, "-f", "png", "-c", "plasma",
                        "--title=Surface pressure", "--colorbar-label=Height in metres", text, picture],
                       check=True, capture_output=True)
        image = Image.open(picture).convert("RGB")
        left, right, top, bottom = find_bar(image, 240)
        failures += check_words("title", image.crop((0, 0, left - 3, top - 2)), "Surface pressure")
        # The bar's label is the last ink from the right, after a white column.
        pixels = image.load()
        blank = lambda x: all(pixels[x, y] == (255, 255, 255) for y in range(top, bottom))
        x = image.size[0] - 1
        while blank(x):
            x -= 1
        while not blank(x):
            x -= 1
        failures += check_words("bar label", image.crop((x, top, image.size[0], bottom))
                                .rotate(-90, expand=True, fillcolor="white"), "Height in metres")
    for failure in failures:
        print(failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
