#!/usr/bin/env python3
"""Has one independent reader look at every file png_samples writes: Pillow or ImageMagick decode
it, and every pixel must be the one computed here from the pattern (Pillow also checks which
palette entry is transparent); pngcheck checks each file's structure and what its header says.
    png_decode_check.py PNG_SAMPLES pillow|imagemagick|pngcheck
A reader's check returns the problems it found, or None for a file it cannot take.
Exits 77 (skipped) when that reader is not installed."""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def palette(size):
    return [bytes((k, k * 37 % 256, 255 - k)) for k in range(size)]


def index_at(row, column, size):
    return (16 * row + 7 * column) % size


def expected_rgb(kind, width, height, size):
    """The pixels' bytes, red, green, blue, row by row from the top."""
    out = bytearray()
    if kind == "indexed":
        entries = palette(size)
        for r in range(height):
            out += b"".join(entries[index_at(r, c, size)] for c in range(width))
    else:
        for r in range(height):
            out += b"".join(bytes(((16 * r + c) % 256, (100 + c) % 256, (200 - r) % 256)) for c in range(width))
    return bytes(out)


def expected_alpha(width, height, size, transparent):
    return bytes(0 if index_at(r, c, size) == transparent else 255 for r in range(height) for c in range(width))


def read_manifest(directory):
    with open(os.path.join(directory, "manifest.txt")) as manifest:
        for line in manifest:
            fields = line.split()
            name, kind, width, height = fields[0], fields[1], int(fields[2]), int(fields[3])
            size, transparent = (int(fields[4]), int(fields[5])) if kind == "indexed" else (0, -1)
            yield name, kind, width, height, size, transparent


def first_difference(got, want):
    if len(got) != len(want):
        return "%d bytes instead of %d" % (len(got), len(want))
    at = next(k for k in range(len(want)) if got[k] != want[k])
    return "byte %d (pixel %d): %d instead of %d" % (at, at // 3, got[at], want[at])


class Pillow:
    def __init__(self):
        from PIL import Image
        self.image = Image

    def check(self, path, kind, width, height, size, transparent, bmp):
        problems = []
        with self.image.open(path) as picture:
            picture.load()
            mode = picture.mode
            if picture.size != (width, height):
                return ["size %s instead of %s" % (picture.size, (width, height))]
            rgb = picture.convert("RGB").tobytes()
            alpha = picture.convert("RGBA").getchannel("A").tobytes()
        if kind == "picture":
            with self.image.open(bmp) as reference:
                want = reference.convert("RGB").tobytes()
        else:
            want = expected_rgb(kind, width, height, size)
            wanted_mode = "P" if kind == "indexed" else "RGB"
            if mode != wanted_mode:
                problems.append("mode %s instead of %s" % (mode, wanted_mode))
        if rgb != want:
            problems.append("pixels differ: " + first_difference(rgb, want))
        want_alpha = expected_alpha(width, height, size, transparent) if transparent >= 0 else b"\xff" * (width * height)
        if alpha != want_alpha:
            problems.append("transparency differs: " + first_difference(alpha, want_alpha))
        return problems


class ImageMagick:
    # Debian's policy.xml refuses pictures wider or taller than 16K pixels, and a policy is a
    # ceiling that -limit cannot raise.
    POLICY_SIDE = 16000

    def __init__(self):
        self.convert = shutil.which("convert", path="/usr/bin")
        if self.convert is None:
            raise ImportError("ImageMagick's convert is not installed")

    def decode(self, path):
        run = subprocess.run([self.convert, path, "-depth", "8", "ppm:-"], capture_output=True)
        if run.returncode != 0 or run.stderr:
            raise AssertionError("convert says: %s" % run.stderr.decode(errors="replace"))
        fields = run.stdout.split(maxsplit=4)   # P6 width height maxval pixels
        return (int(fields[1]), int(fields[2])), fields[4] if len(fields) > 4 else b""

    def check(self, path, kind, width, height, size, transparent, bmp):
        if max(width, height) > self.POLICY_SIDE:
            return None
        try:
            shape, rgb = self.decode(path)
            want = self.decode(bmp)[1] if kind == "picture" else expected_rgb(kind, width, height, size)
        except AssertionError as error:
            return [str(error)]
        if shape != (width, height):
            return ["size %s instead of %s" % (shape, (width, height))]
        rgb = rgb[len(rgb) - 3 * width * height:]
        return [] if rgb == want else ["pixels differ: " + first_difference(rgb, want)]


class PngCheck:
    def __init__(self):
        self.pngcheck = shutil.which("pngcheck")
        if self.pngcheck is None:
            raise ImportError("pngcheck is not installed")

    def check(self, path, kind, width, height, size, transparent, bmp):
        run = subprocess.run([self.pngcheck, path], capture_output=True, text=True)
        said = (run.stdout + run.stderr).strip()
        if run.returncode != 0 or not said.startswith("OK:"):
            return ["pngcheck says: " + said]
        if "(%dx%d, " % (width, height) not in said:
            return ["pngcheck reads another size: " + said]
        wanted = {"indexed": "8-bit palette", "truecolor": "24-bit RGB"}.get(kind)
        if wanted and wanted not in said:
            return ["pngcheck reads another colour type: " + said]
        return []


READERS = {"pillow": Pillow, "imagemagick": ImageMagick, "pngcheck": PngCheck}


def main():
    samples, reader_name = sys.argv[1], sys.argv[2]
    try:
        reader = READERS[reader_name]()
    except ImportError as missing:
        print("%s; skipping" % missing)
        return SKIP
    failures = checked = 0
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([samples, work], check=True)
        for name, kind, width, height, size, transparent in read_manifest(work):
            path = os.path.join(work, name + ".png")
            problems = reader.check(path, kind, width, height, size, transparent, os.path.join(work, name + ".bmp"))
            if problems is None:
                print("%s (%d x %d): not for this reader" % (name, width, height))
                continue
            checked += 1
            for problem in problems:
                print("%s (%s, %d x %d): %s" % (name, kind, width, height, problem))
                failures += 1
    print("%s: %d files checked, %d problems" % (reader_name, checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
