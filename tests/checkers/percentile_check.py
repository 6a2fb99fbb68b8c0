#!/usr/bin/env python3
"""Checks the clip rule against numpy: the ends clip_ends_driver finds on random float32
matrices (NaN, infinities, zeros of both signs, subnormals, ties) against
numpy.percentile(finite, P, method='lower') and numpy.percentile(finite, 100 - P,
method='higher'), then the ranks it gives for counts up to 2^62 against numpy's index rules.
Usage: percentile_check.py CLIP_ENDS_DRIVER. Exits 77 (skipped) when numpy is missing."""
import os
import random
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    print("numpy is not installed; skipping")
    sys.exit(77)

DRIVER = sys.argv[1]
RANDOM = random.Random(2026)

# Decimal texts an option could be given, with the ones whose float64 steps round the
# position across an integer (0.7 at 1001 values, 45 at 101).
FIXED_PERCENTS = ["0", "2", "2.5", "49.99", "50", "0.7", "45", "33.3", "0.001", "12.345", "99.5", "100"]

NON_FINITE_BITS = [0x7FC00000, 0xFFC00000, 0x7F800001, 0xFFC00123, 0x7F800000, 0xFF800000]
POOL = [-0.0, 0.0, 1.5, -3.25, 1e-30, 1e-45, -3.4028234663852886e38, 7.0]


def random_percents(count):
    texts = []
    for _ in range(count):
        places = RANDOM.randint(0, 4)
        texts.append("%.*f" % (places, RANDOM.uniform(0, 50)))
    return texts


def random_matrix(rows, columns):
    """float32 values drawn from a mix that changes from matrix to matrix."""
    weights = [RANDOM.randint(0, 10) for _ in range(6)]
    kinds = RANDOM.choices(range(6), weights=weights if sum(weights) else None, k=rows * columns)
    bits = np.empty(rows * columns, dtype=np.uint32)
    for k, kind in enumerate(kinds):
        if kind == 0:
            bits[k] = np.float32(RANDOM.choice(POOL)).view(np.uint32)
        elif kind == 1:
            bits[k] = RANDOM.choice(NON_FINITE_BITS)
        elif kind == 2:   # a subnormal of either sign
            bits[k] = RANDOM.randint(1, 0x7FFFFF) | RANDOM.choice([0, 0x80000000])
        elif kind == 3:   # many values that share the high half of their key
            bits[k] = 0x3F800000 | RANDOM.randint(0, 0xFFFF)
        elif kind == 4:
            bits[k] = RANDOM.getrandbits(32)
        else:
            bits[k] = np.float32(RANDOM.uniform(-100, 100)).view(np.uint32)
    return bits.view(np.float32).reshape(rows, columns)


def check_ends(directory):
    failures = []
    shapes = [(0, 0), (0, 4), (4, 0), (1, 1), (1, 2), (2, 1)]
    shapes += [(RANDOM.randint(1, 60), RANDOM.randint(1, 60)) for _ in range(60)]
    for number, (rows, columns) in enumerate(shapes):
        values = random_matrix(rows, columns)
        path = os.path.join(directory, "matrix%d.f32" % number)
        values.astype("<f4").tofile(path)
        percents = FIXED_PERCENTS + random_percents(8)
        run = subprocess.run([DRIVER, "ends", path, str(rows), str(columns)] + percents,
                             capture_output=True, text=True, check=True)
        # float64 holds every float32 exactly, and keeps numpy's quantile steps in float64.
        finite = values[np.isfinite(values)].astype(np.float64)
        for text, line in zip(percents, run.stdout.splitlines(), strict=True):
            if finite.size == 0:
                expected = "none"
                if line != expected:
                    failures.append("%dx%d at %s: %s, expected none" % (rows, columns, text, line))
                continue
            percent = float(text)
            low = np.percentile(finite, percent, method="lower")
            high = np.percentile(finite, 100 - percent, method="higher")
            got = [np.uint32(int(word, 16)).view(np.float32) for word in line.split()]
            # == calls -0 and +0 equal; which of them numpy's partition returns is its own affair.
            if not (float(got[0]) == low and float(got[1]) == high):
                failures.append("%dx%d at %s: %r %r, numpy %r %r" % (rows, columns, text, float(got[0]),
                                                                     float(got[1]), low, high))
    return len(shapes), failures


def numpy_index_rules():
    """numpy's 'lower' and 'higher' index rules, or None where this numpy keeps them elsewhere."""
    for module in ("numpy.lib._function_base_impl", "numpy.lib.function_base"):
        try:
            methods = __import__(module, fromlist=["_QuantileMethods"])._QuantileMethods
            return methods["lower"]["get_virtual_index"], methods["higher"]["get_virtual_index"]
        except (ImportError, AttributeError, KeyError):
            continue
    return None


def check_ranks():
    """Small counts against numpy.percentile of 0..n-1 itself; large ones, up to 2^62, against
    numpy's index rules, which are what percentile runs but need no array of n values."""
    cases = [(RANDOM.randint(1, 3000), text) for text in FIXED_PERCENTS + random_percents(300) for _ in range(3)]
    cases += [(1001, "0.7"), (101, "45")]
    rules = numpy_index_rules()
    if rules is None:
        print("numpy's index rules are not where this script looks; large counts not checked")
    else:
        for _ in range(4000):
            centre = RANDOM.choice([2 ** 24, 2 ** 53, 2 ** 54, 2 ** 62, RANDOM.randint(2, 2 ** 62)])
            count = min(max(1, centre + RANDOM.randint(-1000, 1000)), 2 ** 62)
            cases.append((count, RANDOM.choice(FIXED_PERCENTS + random_percents(1))))
    run = subprocess.run([DRIVER, "ranks"], input="".join("%d %s\n" % case for case in cases),
                         capture_output=True, text=True, check=True)
    failures = []
    for (count, text), line in zip(cases, run.stdout.splitlines(), strict=True):
        percent = float(text)
        if count <= 3000:
            indices = np.arange(count, dtype=np.float64)
            low = int(np.percentile(indices, percent, method="lower"))
            high = int(np.percentile(indices, 100 - percent, method="higher"))
        else:
            # numpy's index can pass the last one where count - 1 rounds up to a double above
            # it (numpy then fails to index); the program takes the last value there.
            low = min(int(rules[0](count, np.true_divide(percent, 100))), count - 1)
            high = min(int(rules[1](count, np.true_divide(100 - percent, 100))), count - 1)
        if line != "%d %d" % (low, high):
            failures.append("count %d at %s: %s, numpy %d %d" % (count, text, line, low, high))
    return len(cases), failures


def main():
    with tempfile.TemporaryDirectory() as directory:
        matrices, failures = check_ends(directory)
    counts, rank_failures = check_ranks()
    failures += rank_failures
    for failure in failures[:20]:
        print(failure)
    print("%d matrices and %d counts checked, %d differences" % (matrices, counts, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
