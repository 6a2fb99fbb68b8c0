#!/usr/bin/env python3
"""Writes arrays with numpy in every dtype heatmap reads, in both byte orders, in C and in
Fortran order and in header versions 1.0, 2.0 and 3.0, converts each .npy file with heatmap,
and compares the picture's bytes, standard output and standard error with those of the same
values written as a table's text (each value as the shortest text of its double, which the
table reader takes to the same double and then the same float). Also from a pipe, on one
thread and on four, and an array of several blocks in each order. Exits 77 (skipped) when
numpy is missing."""
import io
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from numpy.lib import format as npformat
except ImportError:
    print("numpy is not installed; skipping")
    sys.exit(77)

DTYPES = ["f2", "f4", "f8", "i1", "i2", "i4", "i8", "u1", "u2", "u4", "u8", "b1"]


def values_of(kind, rng, shape):
    """A matrix of the kind's values with its edges: extremes, zeros of both signs, NaN,
    infinities, subnormals, and integers beyond 2^53 whose float is rounded twice."""
    count = int(np.prod(shape))
    if kind == "b1":
        return (rng.random(count) < 0.5).reshape(shape)
    dtype = np.dtype(kind)
    if dtype.kind == "f":
        info = np.finfo(dtype)
        # A value first: a table's first line with none would be its header.
        special = [1.0 / 3.0, np.nan, np.inf, -np.inf, -0.0, 0.0, info.max, -info.max, info.tiny, info.tiny / 4]
        values = np.concatenate([np.array(special, dtype=dtype), (rng.standard_normal(count) * 1000).astype(dtype)])
    else:
        info = np.iinfo(dtype)
        special = [info.min, info.max, 0, 1, info.max // 3]
        if kind == "i8":
            # 2^60 + 2^36 + 1: to the nearest float directly 2^60 + 2^37; through the nearest
            # double, as a text is read, 2^60 exactly.
            special += [2 ** 60 + 2 ** 36 + 1, 2 ** 53 + 1, -(2 ** 62) - 2 ** 38 - 1]
        if kind == "u8":
            special += [2 ** 63 + 2 ** 39 + 1, 2 ** 64 - 1]
        randoms = rng.integers(info.min, info.max, size=count, dtype=dtype, endpoint=True)
        values = np.concatenate([np.array(special, dtype=dtype), randoms])
    return values[:count].reshape(shape)


def table_text(array):
    """The values as a table: each as the shortest text of its double, NaN as nan."""
    rows = np.atleast_2d(array) if array.ndim < 2 else array.reshape(array.shape[0], -1)
    lines = []
    for row in rows:
        fields = []
        for v in row:
            if array.dtype.kind in "iub":
                fields.append(str(int(v)))
            elif np.isnan(v):
                fields.append("nan")
            else:
                fields.append(repr(float(v)))
        lines.append(" ".join(fields))
    return "\n".join(lines) + "\n"


def npy_bytes(array, version):
    out = io.BytesIO()
    npformat.write_array(out, array, version=version)
    return out.getvalue()


class Runner:
    def __init__(self, heatmap, work):
        self.heatmap = heatmap
        self.work = work
        self.failures = 0

    def run(self, name, args, stdin=None):
        out = os.path.join(self.work, name + ".bmp")
        run = subprocess.run([self.heatmap, *args, out], input=stdin, capture_output=True)
        picture = open(out, "rb").read() if os.path.exists(out) else None
        return run.returncode, run.stdout, run.stderr, picture

    def compare(self, name, got, want, input_name, table_name):
        status, out, err, picture = got
        want_status, want_out, want_err, want_picture = want
        err = err.replace(input_name.encode(), table_name.encode())
        problems = []
        if status != want_status:
            problems.append("exit status %d, the table's %d" % (status, want_status))
        if out != want_out:
            problems.append("standard output %r, the table's %r" % (out, want_out))
        if err != want_err:
            problems.append("standard error %r, the table's %r" % (err, want_err))
        if picture != want_picture:
            problems.append("the picture differs from the table's")
        if problems:
            self.failures += 1
            print("%s: %s" % (name, "; ".join(problems)))


def main(work):
    runner = Runner(sys.argv[1], work)
    rng = np.random.default_rng(5)
    checked = 0
    shapes = [(5, 7), (11,), (4, 6, 1), ()]
    for kind in DTYPES:
        for shape in shapes:
            values = values_of(kind, rng, shape)
            table = os.path.join(runner.work, "table.txt")
            with open(table, "w") as f:
                f.write(table_text(values))
            want = runner.run("table", ["--table", table])
            for order in "<>":
                for fortran in (False, True):
                    array = values.astype(np.dtype(kind).newbyteorder(order) if kind != "b1" else "?")
                    array = np.asfortranarray(array) if fortran else np.ascontiguousarray(array)
                    # Every version for the matrix; the other shapes in the first (the header
                    # is all that differs).
                    for version in ((1, 0), (2, 0), (3, 0)) if shape == (5, 7) else ((1, 0),):
                        name = "%s%s_%s_%s_v%d" % (order, kind, "x".join(map(str, shape)) or "scalar",
                                                   "F" if fortran else "C", version[0])
                        path = os.path.join(runner.work, name + ".npy")
                        data = npy_bytes(array, version)
                        with open(path, "wb") as f:
                            f.write(data)
                        runner.compare(name, runner.run(name, [path]), want, path, table)
                        checked += 1
                        if version == (2, 0) and shape == (5, 7):
                            for threads in ("-j1", "-j4"):
                                got = runner.run(name + "_pipe", [threads, "-"], stdin=data)
                                runner.compare(name + " from a pipe " + threads, got, want, "standard input", table)
                                checked += 1
    # Integers whose floats differ when rounded once: only the cell between the ends tells, in
    # a range of a few floats' steps.
    for kind, values in (("i8", [2 ** 60, 2 ** 60 + 2 ** 36 + 1, 2 ** 60 + 2 ** 37]),
                         ("u8", [2 ** 63, 2 ** 63 + 2 ** 39 + 1, 2 ** 63 + 2 ** 40]),
                         ("i8", [-(2 ** 60) - 2 ** 37, -(2 ** 60) - 2 ** 36 - 1, -(2 ** 60)])):
        array = np.array([values], dtype=kind)
        table = os.path.join(runner.work, "rounding.txt")
        with open(table, "w") as f:
            f.write(table_text(array))
        path = os.path.join(runner.work, "rounding.npy")
        np.save(path, array)
        runner.compare("rounded twice %s %r" % (kind, values), runner.run("rounding", [path]),
                       runner.run("rounding_table", ["--table", table]), path, table)
        checked += 1
    # Several blocks of 4 MiB, in each order: an odd shape, so that blocks start mid-column.
    values = values_of("f8", rng, (1031, 1029))
    table = os.path.join(runner.work, "big.txt")
    with open(table, "w") as f:
        f.write(table_text(values))
    want = runner.run("big_table", ["--table", table])
    for fortran in (False, True):
        array = np.asfortranarray(values) if fortran else values
        name = "big_%s" % ("F" if fortran else "C")
        path = os.path.join(runner.work, name + ".npy")
        np.save(path, array)
        for threads in ("-j1", "-j3"):
            runner.compare(name + threads, runner.run(name, [threads, path]), want, path, table)
            with open(path, "rb") as f:
                got = runner.run(name + "_pipe", [threads, "-"], stdin=f.read())
            runner.compare(name + " from a pipe " + threads, got, want, "standard input", table)
            checked += 2
    print("%d .npy conversions checked against their tables, %d failed" % (checked, runner.failures))
    return 1 if runner.failures else 0


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as directory:
        sys.exit(main(directory))
