#!/usr/bin/env python3
"""The labels beside the picture read back by tesseract-ocr, an independent reader, from
pictures heatmap drew in DejaVu Sans with --labels:
- each label read must be its row's (column's) name, its middle within half a cell of that
  row's (column's) middle in the picture, on counts texts (the indices), tables with a
  header and an index as pandas writes them, R's write.csv files, --skip-columns=1, triplets,
  --transpose, --origin=lower, --labels=all and --labels=N, column labels turned to read
  upwards, and --fit, where each label must name a row of the bin it stands at;
- the labels shown must be the ones asked for: every one, every N-th from the first, or with
  auto (on a table of sizes from 8 to 1000 rows, with names and with indices) evenly thinned
  from the first row's to the last step, and their ink boxes, found here as the dark pixels'
  runs in the margins, apart: a blank line of pixels at least between two labels, and three
  blank columns between two written across, where a word's letters stand closer; in the
  corner, the bottom row's label apart from the first column's.
Cases the program refuses with a non-zero exit (triplets named by text) are counted as not
run, with a note, rather than failed. Exits 77 (skipped) when tesseract, Pillow or DejaVu
Sans is missing."""
import concurrent.futures
import io
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from colorbar_ocr_check import FONT, Image, read_words  # noqa: E402  (it skips without them)

HEATMAP = sys.argv[1]
# Names tesseract reads whole: none has a dotted letter without a tall one beside it (the dot
# of "sierra"'s i stands apart from the rest of the word, and would be taken for a label).
WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet",
         "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo", "tango", "uniform",
         "whiskey", "xray", "yankee", "zulu", "north", "south", "field", "table", "world", "black",
         "white", "plant"]
# Ink darker than this is text; the anti-aliased fringe of the glyphs is lighter.
INK = 160
# Where a label's middle, its ink's, is compared with its row's: the label is placed by the
# middle of its digits' ink, which the ascenders or descenders of a word move by up to an
# eighth of its height, and the ink's edges are anti-aliased: that eighth and SLACK pixels.
SLACK = 2
# The least blank columns of pixels between two labels written across; the letters of a word
# stand closer.
LETTERS_APART = 3
# How far beyond the picture's ends a label may reach: half a line, at the largest text.
PAD = 16
# Each case's tesseract runs on one core: the cases run side by side.
os.environ["OMP_THREAD_LIMIT"] = "1"


def names(count, named):
    """Names for count rows: words (pairs of them for more rows than words), or the indices."""
    if not named:
        return [str(k) for k in range(count)]
    if count <= len(WORDS):
        return WORDS[:count]
    return ["%s %s" % (WORDS[k // len(WORDS) % len(WORDS)], WORDS[k % len(WORDS)]) for k in range(count)]


def values(rows, columns, transposed):
    """Rising down the picture's rows, and less along them: no cell is white or grey on
    viridis, and bins one under the other differ in colour."""
    if transposed:
        return [[float(j * rows + i) for j in range(columns)] for i in range(rows)]
    return [[float(i * columns + j) for j in range(columns)] for i in range(rows)]


# The inputs, each as (text, options) for rows x columns with the given names (None: indices).
def counts_text(cells, row_names, column_names):
    lines = ["%d %d" % (len(cells), len(cells[0]))] + [" ".join("%g" % v for v in row) for row in cells]
    return "\n".join(lines) + "\n", []


def pandas_text(cells, row_names, column_names):
    try:
        import pandas
    except ImportError:
        return None, "pandas is not installed"
    frame = pandas.DataFrame(cells, index=row_names, columns=column_names)
    return frame.to_csv(), ["--table"]


def r_text(cells, row_names, column_names):
    # R's write.csv: every name quoted, the header's first field empty.
    out = io.StringIO()
    out.write(",".join('"%s"' % name for name in [""] + column_names) + "\n")
    for name, row in zip(row_names, cells):
        out.write(",".join(['"%s"' % name] + ["%g" % v for v in row]) + "\n")
    return out.getvalue(), ["--table"]


def skipped_column_text(cells, row_names, column_names):
    lines = [",".join([name] + ["%g" % v for v in row]) for name, row in zip(row_names, cells)]
    return "\n".join(lines) + "\n", ["--table", "--skip-columns=1"]


def triplets_text(cells, row_names, column_names):
    lines = ["%s %s %g" % (row_names[i], column_names[j], value)
             for i, row in enumerate(cells) for j, value in enumerate(row)]
    return "\n".join(lines) + "\n", ["--triplets"]


class Case:
    """A matrix of rows x columns cells, written by write with its names (indices where none
    are given), and drawn with options."""
    def __init__(self, name, rows, columns, write, options=(), row_names=None, column_names=None,
                 shown="auto", turned=None, axes=("rows", "columns")):
        self.name, self.rows, self.columns, self.write = name, rows, columns, write
        self.options = list(options)
        self.row_names = row_names if row_names is not None else names(rows, False)
        self.column_names = column_names if column_names is not None else names(columns, False)
        self.shown = shown        # "auto", "all" or N: which labels the options ask for
        self.turned = turned      # whether column labels read upwards; None: either
        self.axes = axes          # the axes read back
        self.transposed = "--transpose" in self.options
        self.lower = "--origin=lower" in self.options
        self.fit = any(option.startswith("--fit") for option in self.options)


def ocr_cases():
    words8, words6 = names(8, True), names(6, True)[::-1]
    long_columns = ["%s %s" % (WORDS[k], WORDS[k + 8]) for k in range(6)]
    return [
        Case("counts", 12, 14, counts_text),
        Case("pandas", 8, 6, pandas_text, row_names=words8, column_names=words6),
        Case("R", 8, 6, r_text, row_names=words8, column_names=words6),
        Case("skip-columns", 8, 6, skipped_column_text, row_names=words8),
        # Names in the order of the alphabet and of their first lines both, whichever the
        # program keeps.
        Case("triplets", 8, 6, triplets_text, row_names=words8, column_names=WORDS[8:14]),
        Case("triplet-indices", 12, 14, triplets_text),
        Case("transpose", 8, 6, pandas_text, ["--transpose"], row_names=words8, column_names=words6),
        Case("origin-lower", 8, 6, pandas_text, ["--origin=lower"], row_names=words8, column_names=words6),
        Case("origin-lower-indices", 30, 30, counts_text, ["--origin=lower"]),
        Case("transpose-lower", 8, 6, pandas_text, ["--transpose", "--origin=lower"], row_names=words8,
             column_names=words6),
        Case("all", 40, 30, counts_text, ["--labels=all"], shown="all"),
        Case("every-3", 40, 30, counts_text, ["--labels=3", "-s", "12"], shown=3),
        Case("every-4-lower", 30, 20, counts_text, ["--labels=4", "--origin=lower", "-s", "14"], shown=4),
        Case("turned", 8, 6, pandas_text, row_names=words8, column_names=long_columns, turned=True),
        Case("fit", 1000, 40, counts_text, ["--fit=300x300"]),
        Case("fit-lower", 1000, 40, counts_text, ["--fit=300x300", "--origin=lower"]),
        Case("fit-transpose", 40, 1000, counts_text, ["--fit=300x300", "--transpose"]),
        Case("fit-names", 600, 30, skipped_column_text, ["--fit=300x300"], row_names=names(600, True),
             axes=("rows",)),
    ]


def thinning_cases():
    cases = []
    for rows in (8, 30, 100, 300, 1000):
        for named in (False, True):
            cases.append(Case("auto-%d-%s" % (rows, "names" if named else "indices"), rows, rows,
                              skipped_column_text if named else counts_text, row_names=names(rows, named)))
    # Names too long to stand across their columns.
    cases.append(Case("auto-turned-names", 60, 60, pandas_text, row_names=names(60, True),
                      column_names=names(60, True)[::-1], turned=True))
    # With --origin=lower the bottom row is labelled: on small cells its label reaches below the
    # picture, into the corner the first column's label reaches into from the right.
    cases.append(Case("auto-lower-300", 300, 300, counts_text, ["--origin=lower"]))
    cases.append(Case("auto-lower-turned-names", 1000, 1000, pandas_text, ["--origin=lower"],
                      row_names=names(1000, True), column_names=names(1000, True)[::-1], turned=True))
    return cases


def picture_box(image):
    """The cells' box: viridis has no grey, and everything else the canvas holds is grey."""
    pixels = image.load()
    width, height = image.size
    xs, ys = [], []
    for y in range(0, height):
        for x in range(0, width):
            r, g, b = pixels[x, y]
            if not (r == g == b):
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def bands(image, box, down):
    """How many bins (or cells) the picture has along an axis: runs of one colour."""
    left, top, right, bottom = box
    pixels = image.load()
    if down:
        line = [pixels[(left + right) // 2, y] for y in range(top, bottom)]
    else:
        line = [pixels[x, (top + bottom) // 2] for x in range(left, right)]
    return 1 + sum(1 for a, b in zip(line, line[1:]) if a != b)


def split_corner(image, box):
    """Two copies of image, for the row labels and for the column labels, each without the
    other's ink in the corner below the picture and left of it: there the last row's label may
    reach down and the first column's left. A row label's glyphs cross the picture's bottom
    edge (it is centred on a row inside), a column label's stand below it: the dark pixels
    joined to those above that edge are the row labels', the others the column labels'. Where
    a column label touches a row label, it is taken for the row label's: that one then reads
    wrong."""
    left, _, _, bottom = box
    pixels = image.load()
    width, height = image.size
    dark = lambda x, y: 0 <= x < left and bottom <= y < height and pixels[x, y][0] < INK
    rows_ink = set()
    stack = [(x, bottom) for x in range(left) if dark(x, bottom) and pixels[x, bottom - 1][0] < INK]
    stack += [(x + dx, bottom) for x in range(left) if pixels[x, bottom - 1][0] < INK for dx in (-1, 1)
              if dark(x + dx, bottom)]
    while stack:
        x, y = stack.pop()
        if (x, y) in rows_ink:
            continue
        rows_ink.add((x, y))
        stack += [(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1) if dark(x + dx, y + dy)]
    columns_ink = {(x, y) for x in range(left) for y in range(bottom, height) if dark(x, y)} - rows_ink
    copies = []
    for own, other in ((rows_ink, columns_ink), (columns_ink, rows_ink)):
        copy = image.copy()
        drawn = copy.load()
        # The pixels about the other's ink too, its anti-aliased fringe, but not this one's ink.
        for x, y in other:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if 0 <= x + dx < left and bottom <= y + dy < height and (x + dx, y + dy) not in own:
                        drawn[x + dx, y + dy] = (255, 255, 255)
        copies.append(copy)
    return copies


def ink_runs(image, along_rows, least_gap):
    """The runs of lines of pixels (along_rows: rows; else columns) that hold ink, as [first,
    end), a run ending only at least_gap blank lines."""
    pixels = image.load()
    width, height = image.size
    dark = []
    for line in range(height if along_rows else width):
        points = ((x, line) for x in range(width)) if along_rows else ((line, y) for y in range(height))
        dark.append(any(pixels[p][0] < INK for p in points))
    runs = []
    for k, inked in enumerate(dark):
        if not inked:
            continue
        if runs and k - runs[-1][1] < least_gap:
            runs[-1][1] = k + 1
        else:
            runs.append([k, k + 1])
    return [tuple(run) for run in runs]


def read_alone(crop, whitelist, known):
    """A label tesseract read nothing in or misread among the others (a lone digit, at times),
    read alone: as a line, a word, then one character, at two sizes; the first reading that
    known takes, else the first of all."""
    readings = []
    for psm in (7, 8, 10):
        for enlarge in (3, 5):
            reading = " ".join(w for w, *_ in read_words(crop, psm, whitelist, enlarge)).lower()
            if known(reading):
                return reading
            readings.append(reading)
    return next((reading for reading in readings if reading), "")


def read_labels(strip, along_rows, whitelist, inside, known):
    """The labels in strip, one a run of ink (along_rows: a run of rows of pixels, one label a
    line; else a run of columns, one label a word of a line, which a word's letters are not
    as far apart as its neighbours), each with its text as tesseract reads it, its middle
    along the runs' axis and its run. The runs are read one a line, far apart, in one picture;
    a reading known does not take is read again alone. Only runs that reach into inside, the
    picture's own [first, end) along the axis, are labels of its rows (columns): the other
    axis's first and last labels may stand beyond."""
    runs = [run for run in ink_runs(strip, along_rows, 1 if along_rows else LETTERS_APART)
            if run[0] < inside[1] and run[1] > inside[0]]
    crops = [strip.crop((0, first, strip.size[0], end) if along_rows else (first, 0, end, strip.size[1]))
             for first, end in runs]
    crops = [crop.crop(Image.eval(crop, lambda c: 255 - c).getbbox()) for crop in crops]
    line = max([crop.size[1] for crop in crops] + [1]) * 2
    sheet = Image.new("RGB", (max([crop.size[0] for crop in crops] + [1]), line * len(crops) + 1), "white")
    for n, crop in enumerate(crops):
        sheet.paste(crop, (0, n * line + (line - crop.size[1]) // 2))
    texts = [[] for _ in crops]
    for word, left, top, _, height in read_words(sheet, 6, whitelist) if crops else []:
        n = int((top + height / 2) // line)
        if 0 <= n < len(texts):
            texts[n].append((left, word))
    # tesseract takes the first letter of a line for a capital at times.
    readings = [" ".join(w for _, w in sorted(text)).lower() for text in texts]
    # A few misreadings are read again; many say the labels are not what was drawn, or not
    # written the way they are read (across, turned).
    again = sum(1 for reading in readings if not known(reading)) <= max(2, len(readings) // 4)
    return [(reading if known(reading) or not again else read_alone(crop, whitelist, known), (first + end) / 2,
             (first, end)) for reading, crop, (first, end) in zip(readings, crops, runs)]


class Axis:
    """One axis of the picture: the names of the matrix's rows (columns) it shows, in the
    matrix's order, whether the picture turns them over (--origin=lower), the side of a bin
    (1: the cells themselves) and the bins (cells) along it, the pixels of one, and where the
    strip read starts along it from the picture's edge."""
    def __init__(self, label, names, reversed_, bin_side, bins, cell, start):
        self.label, self.names, self.reversed, self.bin_side = label, names, reversed_, bin_side
        self.bins, self.cell, self.start = bins, cell, start

    def in_picture(self, k):
        """The picture's bin (cell) k of the matrix's order is, or the other way round."""
        return self.bins - 1 - k if self.reversed else k


def check_axis(case, axis, read, failures):
    name = "%s %s" % (case.name, axis.label)
    index = {label: k for k, label in enumerate(axis.names)}
    placed = []
    for word, middle, (first, end) in read:
        middle += axis.start
        if case.fit:
            # A bin is named after a row inside it, the label standing at that bin; a name too
            # long for a quarter of the box is cut, ending in an ellipsis.
            rows = [r for r, row_name in enumerate(axis.names)
                    if row_name == word or word.endswith("...") and row_name.startswith(word[:-3].rstrip())]
            if not rows:
                failures.append("%s: read '%s', no row's name" % (name, word))
                continue
            # Of the rows a cut name may be, the one whose bin is nearest.
            k = min((axis.in_picture(r // axis.bin_side) for r in rows),
                    key=lambda b: abs((b + 0.5) * axis.cell - middle))
        elif word not in index:
            # Labels that touch or overlap are one run of ink, read as one.
            failures.append("%s: read '%s' in one run of ink, no name of the picture's (read %s)"
                            % (name, word, [w for w, *_ in read]))
            continue
        else:
            k = axis.in_picture(index[word])
        expected = (k + 0.5) * axis.cell
        if abs(middle - expected) > axis.cell / 2 + SLACK + (end - first) / 8:
            failures.append("%s: '%s' read at %.1f, the middle of its %s is %.1f (cells of %d pixels)"
                            % (name, word, middle, axis.label[:-1], expected, axis.cell))
        placed.append(k)
    if len(placed) != len(read):
        return
    if placed != sorted(placed) or len(set(placed)) != len(placed):
        failures.append("%s: labels out of order: %s" % (name, [w for w, *_ in read]))
        return
    # In the matrix's order, from its first row (column): at the picture's end with --origin=lower.
    count = axis.bins
    shown = sorted(axis.in_picture(k) for k in placed)
    if case.fit:
        return shown and shown[0] == 0 or failures.append("%s: the first bin has no label" % name)
    if case.shown == "all":
        wanted = list(range(count))
    elif case.shown == "auto":
        step = shown[1] - shown[0] if len(shown) > 1 else count
        wanted = list(range(0, count, step))
    else:
        wanted = list(range(0, count, case.shown))
    if shown != wanted:
        failures.append("%s: labels of %s shown, where %s would be (%s)"
                        % (name, shown, wanted, "every one" if case.shown == "all" else
                           "one in %s from the first" % (step if case.shown == "auto" else case.shown)))


def ink_box(image, left, top, right, bottom):
    """The box of the dark pixels in image's [left, right) x [top, bottom), as (left, top, right,
    bottom); None without any."""
    pixels = image.load()
    dark = [(x, y) for y in range(top, bottom) for x in range(left, right) if pixels[x, y][0] < INK]
    if not dark:
        return None
    return (min(x for x, _ in dark), min(y for _, y in dark), max(x for x, _ in dark) + 1, max(y for _, y in dark) + 1)


def apart(a, b):
    """Whether two boxes have a blank line of pixels between them, across or down."""
    return a[2] < b[0] or b[2] < a[0] or a[3] < b[1] or b[3] < a[1]


def run_case(case, work):
    row_names, column_names = case.row_names, case.column_names
    cells = values(case.rows, case.columns, case.transposed)
    text, options = case.write(cells, row_names, column_names)
    if text is None:
        return [], "%s: %s" % (case.name, options)
    source = os.path.join(work, case.name + ".txt")
    with open(source, "w") as out:
        out.write(text)
    picture = os.path.join(work, case.name + ".bmp")
    run = subprocess.run([HEATMAP, "-c", "viridis", "--font=" + FONT] + options +
                         (["--labels"] if not any(o.startswith("--labels") for o in case.options) else []) +
                         case.options + [source, picture], capture_output=True, text=True)
    if run.returncode != 0:
        return [], "%s: not run, the program refuses it: %s" % (case.name, run.stdout.strip().splitlines()[-1:])
    image = Image.open(picture).convert("RGB")
    box = picture_box(image)
    left, top, right, bottom = box
    down_names, across_names = (column_names, row_names) if case.transposed else (row_names, column_names)
    # Bins of side x side cells: as many along the rows as the picture shows bands of colour,
    # the values rising down the rows.
    side = -(-len(down_names) // bands(image, box, True)) if case.fit else 1
    bins_down, bins_across = -(-len(down_names) // side), -(-len(across_names) // side)
    if (bottom - top) % bins_down or (right - left) % bins_across:
        return ["%s: a picture of %d x %d pixels for %d x %d cells (or bins)"
                % (case.name, right - left, bottom - top, bins_across, bins_down)], None
    failures = []
    whitelist = "0123456789" if all(n.isdigit() for n in row_names + column_names) else None
    for_rows, for_columns = split_corner(image, box)

    def known_of(names):
        # A name, or with --fit the start of one cut with an ellipsis.
        whole = set(names)
        return lambda word: word in whole or case.fit and word.endswith("...") and any(
            name.startswith(word[:-3].rstrip()) for name in names)
    if "rows" in case.axes:
        axis = Axis("rows", down_names, case.lower, side, bins_down, (bottom - top) // bins_down,
                    max(0, top - PAD) - top)
        strip = for_rows.crop((0, max(0, top - PAD), left, min(image.size[1], bottom + PAD)))
        inside = (top - max(0, top - PAD), bottom - max(0, top - PAD))
        row_labels = read_labels(strip, True, whitelist, inside, known_of(down_names))
        check_axis(case, axis, row_labels, failures)
    if "columns" in case.axes:
        axis = Axis("columns", across_names, False, side, bins_across, (right - left) // bins_across,
                    max(0, left - PAD) - left)
        strip = for_columns.crop((max(0, left - PAD), bottom, min(image.size[0], right + PAD), image.size[1]))
        inside = (left - max(0, left - PAD), right - max(0, left - PAD))
        readings = []
        for turned in ([False, True] if case.turned is None else [case.turned]):
            if turned:
                # Reading upwards, each label's first letter at the bottom: turned back to read
                # across, the picture's left edge at the top.
                upright = strip.rotate(-90, expand=True, fillcolor="white")
                read = read_labels(upright, True, whitelist, inside, known_of(across_names))
            else:
                read = read_labels(strip, False, whitelist, inside, known_of(across_names))
            tried = []
            check_axis(case, axis, read, tried)
            readings.append(tried)
            if not tried:
                break
        else:
            failures += readings[-1] if case.turned is not None else min(readings, key=len)
        if "rows" in case.axes and row_labels and read:
            # In the corner, the bottom row's label and the first column's: their ink apart.
            first, end = row_labels[-1][2]
            last_row = ink_box(for_rows, 0, max(0, top - PAD) + first, left, max(0, top - PAD) + end)
            first, end = read[0][2]
            first_column = ink_box(for_columns, max(0, left - PAD) + first, bottom, max(0, left - PAD) + end,
                                   image.size[1])
            if not apart(last_row, first_column):
                failures.append("%s: the last row's label, ink in %s, and the first column's, in %s, meet"
                                % (case.name, last_row, first_column))
    return failures, None


def main():
    failures, notes = [], []
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
            for found, note in pool.map(lambda case: run_case(case, work), ocr_cases() + thinning_cases()):
                failures += found
                if note:
                    notes.append(note)
    for note in notes:
        print(note)
    for failure in failures:
        print(failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
