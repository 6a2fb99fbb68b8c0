#!/usr/bin/env python3
"""Writes matrices with scipy.io.mmwrite (sparse ones as coordinate files, dense ones as
arrays; real, integer and pattern; general, symmetric and skew-symmetric), converts each with
heatmap, and compares the picture's bytes and standard output with those of the dense counts
text of the matrix scipy.io.mmread reads back from the same file. Exits 77 (skipped) when numpy
or scipy is missing."""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import scipy.io
    import scipy.sparse
except ImportError:
    print("numpy or scipy is not installed; skipping")
    sys.exit(77)


def counts_text(dense):
    rows, columns = dense.shape
    lines = ["%d %d" % (rows, columns)]
    for row in dense:
        lines.append(" ".join(repr(float(np.float32(v))) for v in row))
    return "\n".join(lines) + "\n"


def matrices(rng):
    """(name, what mmwrite writes, its options)."""
    for n in (1, 7, 30):
        dense = rng.standard_normal((n, n)) * 100
        dense[rng.random((n, n)) < 0.6] = 0
        symmetric = np.tril(dense) + np.tril(dense, -1).T
        skew = np.tril(dense, -1) - np.tril(dense, -1).T
        integers = np.round(dense).astype(np.int64)
        yield "general_%d" % n, scipy.sparse.coo_matrix(dense), {}
        yield "general_dense_%d" % n, dense, {}
        yield "integer_%d" % n, scipy.sparse.coo_matrix(integers), {"field": "integer"}
        yield "integer_dense_%d" % n, integers, {"field": "integer"}
        yield "pattern_%d" % n, scipy.sparse.coo_matrix(dense != 0), {"field": "pattern"}
        yield "symmetric_%d" % n, scipy.sparse.coo_matrix(symmetric), {"symmetry": "symmetric"}
        yield "symmetric_dense_%d" % n, symmetric, {"symmetry": "symmetric"}
        yield "skew_%d" % n, scipy.sparse.coo_matrix(skew), {"symmetry": "skew-symmetric"}
        yield "skew_dense_%d" % n, skew, {"symmetry": "skew-symmetric"}
    wide = rng.standard_normal((5, 40))
    wide[rng.random(wide.shape) < 0.8] = 0
    yield "wide", scipy.sparse.coo_matrix(wide), {}
    yield "wide_dense", wide, {"precision": 9}


def main(work):
    heatmap = sys.argv[1]
    rng = np.random.default_rng(3)
    failures = checked = 0
    for name, matrix, options in matrices(rng):
        mtx = os.path.join(work, name + ".mtx")
        scipy.io.mmwrite(mtx, matrix, **options)
        read = scipy.io.mmread(mtx)
        dense = read.toarray() if scipy.sparse.issparse(read) else np.asarray(read)
        text = os.path.join(work, name + ".txt")
        with open(text, "w") as f:
            f.write(counts_text(dense.astype(np.float64)))
        runs = []
        for path, out in ((mtx, name + "_mtx.bmp"), (text, name + "_txt.bmp")):
            run = subprocess.run([heatmap, path, os.path.join(work, out)], capture_output=True)
            runs.append((run.returncode, run.stdout, run.stderr, open(os.path.join(work, out), "rb").read()
                         if run.returncode == 0 else None))
        checked += 1
        if runs[0] != runs[1]:
            failures += 1
            print("%s: the Matrix Market file gives %r, its dense text %r" % (name, runs[0][:3], runs[1][:3]))
    print("%d Matrix Market files written by scipy checked, %d failed" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as directory:
        sys.exit(main(directory))
