#!/usr/bin/env python3
"""Writes the example matrices in this folder. Deterministic: rerunning gives the same files."""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, rows):
    with open(os.path.join(HERE, name), "w") as out:
        out.write("%d %d\n" % (len(rows), len(rows[0])))
        for row in rows:
            out.write(" ".join(row) + "\n")


def waves(height=120, width=200):
    """A smooth field: two interfering circular waves under a broad bump."""
    rows = []
    for i in range(height):
        row = []
        for j in range(width):
            x, y = j / width * 4 - 2, i / height * 2.4 - 1.2
            r1 = math.hypot(x + 0.8, y + 0.3)
            r2 = math.hypot(x - 0.9, y - 0.2)
            v = math.cos(9 * r1) / (1 + r1) + math.cos(7 * r2) / (1 + r2) + 1.5 * math.exp(-(x * x + y * y))
            row.append("%.5g" % v)
        rows.append(row)
    return rows


def mandelbrot(height=120, width=180, limit=60):
    """A sharp-edged one: escape counts of the Mandelbrot set, integers 0 to limit."""
    rows = []
    for i in range(height):
        row = []
        for j in range(width):
            c = complex(-2.2 + 3.0 * j / width, -1.2 + 2.4 * i / height)
            z, n = 0j, 0
            while abs(z) <= 2 and n < limit:
                z, n = z * z + c, n + 1
            row.append(str(n))
        rows.append(row)
    return rows


def saddle(height=100, width=100):
    """Negative values: a saddle x * y over [-1, 1] squared, from -1 through 0 to 1."""
    return [["%.4f" % ((2 * j / (width - 1) - 1) * (1 - 2 * i / (height - 1))) for j in range(width)]
            for i in range(height)]


def decades(height=100, width=160):
    """Values over nine orders of magnitude: a field of 10^(9 * f), f smooth in 0..1. On the
    linear scale everything below the top decade or so is the darkest red: the picture shows
    the peaks and hides the rest, which is what a linear scale does to such data."""
    rows = []
    for i in range(height):
        row = []
        for j in range(width):
            x, y = j / (width - 1), i / (height - 1)
            f = 0.5 + 0.25 * math.sin(7 * x) * math.cos(5 * y) + 0.25 * math.sin(3 * (x + y))
            row.append("%.4e" % (10 ** (9 * f)))
        rows.append(row)
    return rows


if __name__ == "__main__":
    write("waves.txt", waves())
    write("mandelbrot.txt", mandelbrot())
    write("saddle.txt", saddle())
    write("decades.txt", decades())
