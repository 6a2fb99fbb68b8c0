"""heatmap.Bins: a matrix added a block at a time, the blocks cutting through bins, merged in any
grouping, pickled on the way, is the program's --fit picture of the whole matrix."""
import os
import pickle
import subprocess
import sys

import numpy as np
import pytest

from conftest import MODULE_DIR, bmp_pixels, heatmap, needs_png, png_pixels

SHAPE = (370, 530)   # bins of 6 for a box of 100 x 70: the last row and column of bins short
FIT = (100, 70)


def whole_numbers(seed=3, dtype=np.float32):
    """Whole numbers, whose sums are exact in any order, with NaN cells and an all-missing bin."""
    rng = np.random.default_rng(seed)
    matrix = rng.integers(-1000, 1000, SHAPE).astype(dtype)
    if matrix.dtype.kind == "f":
        matrix[rng.random(SHAPE) < 0.05] = np.nan
        matrix[12:24, 30:42] = np.nan   # bins (2, 5) and (3, 6) and their neighbours: none has a value
    return matrix


def random_cuts(rng, length, pieces):
    return [0, *sorted(rng.choice(np.arange(1, length), pieces - 1, replace=False)), length]


def blocks_of(matrix, rng, pieces=(4, 3), **options):
    """The matrix as Bins of its blocks, each in the window of the bins it reaches."""
    rows, columns = random_cuts(rng, SHAPE[0], pieces[0]), random_cuts(rng, SHAPE[1], pieces[1])
    parts = []
    for r0, r1 in zip(rows, rows[1:]):
        for c0, c1 in zip(columns, columns[1:]):
            part = heatmap.Bins(SHAPE, fit=FIT, region=(r0, c0, r1 - r0, c1 - c0), **options)
            part.add(matrix[r0:r1, c0:c1], r0, c0)
            parts.append(part)
    return parts


def merged(parts, order, **options):
    total = heatmap.Bins(SHAPE, fit=FIT, region=(0, 0, 0, 0), **options)
    for k in order:
        total.merge(parts[k])
    return total


@pytest.mark.parametrize("reduce", ["mean", "max", "min", "sum"])
@pytest.mark.parametrize("orientation", [{}, {"transpose": True}, {"origin": "lower"}], ids=["plain", "T", "lower"])
def test_blocks_merged_in_any_order_are_the_programs_fit(program, tmp_path, reduce, orientation):
    matrix = whole_numbers()
    arguments = ["--fit=100x70", f"--reduce={reduce}"] + [f"--{key}" if value is True else f"--{key}={value}"
                                                          for key, value in orientation.items()]
    run = program(matrix, *arguments)
    assert run.code == 0, run.out
    rng = np.random.default_rng(len(reduce))
    parts = blocks_of(matrix, rng, **orientation)
    total = merged(parts, rng.permutation(len(parts)), **orientation)
    total.save(tmp_path / "bins.bmp", reduce=reduce)
    assert (tmp_path / "bins.bmp").read_bytes() == run.bytes
    assert np.array_equal(total.render(reduce=reduce), bmp_pixels(run.bytes))


def planes_equal(first, second):
    a, b = first.planes(), second.planes()
    assert first.window == second.window
    for name in ("sum", "count", "min", "max"):
        assert np.array_equal(a[name], b[name], equal_nan=name != "count"), name
    assert [a[key] for key in ("cells", "missing", "low", "high")] == [b[key] for key in ("cells", "missing", "low", "high")]


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_merge_is_associative_and_commutative(seed):
    rng = np.random.default_rng(seed)
    parts = blocks_of(whole_numbers(seed), rng, pieces=(3, 2))
    one_by_one = merged(parts, range(len(parts)))
    backwards = merged(parts, reversed(range(len(parts))))
    # ((p0 p1 p2) (p3 p4 p5)) and (p5 (p0 (p4 p1 p3) p2)): other groupings, other orders
    grouped = merged([merged(parts, [0, 1, 2]), merged(parts, [3, 4, 5])], [1, 0])
    nested = merged([parts[5], merged([parts[0], merged(parts, [4, 1, 3]), parts[2]], [0, 1, 2])], [1, 0])
    for other in (backwards, grouped, nested):
        planes_equal(one_by_one, other)
    # Merging left every part as it was.
    planes_equal(parts[0], blocks_of(whole_numbers(seed), np.random.default_rng(seed), pieces=(3, 2))[0])


def test_fractions_differ_by_one_colour_entry_at_most(program):
    matrix = np.random.default_rng(5).standard_normal(SHAPE)
    run = program(matrix, "--fit=100x70", "-c", "gray")
    parts = blocks_of(matrix, np.random.default_rng(6))
    rendered = merged(parts, range(len(parts))).render(colormap="gray")
    assert np.abs(rendered.astype(int) - bmp_pixels(run.bytes)).max() <= 1   # gray: one level an entry


@pytest.mark.parametrize("protocol,out_of_band", [(4, False), (5, False), (5, True)])
def test_pickled_bins_are_their_planes_and_paint_the_same(protocol, out_of_band):
    parts = blocks_of(whole_numbers(), np.random.default_rng(7), colormap="viridis")
    total = merged(parts, range(len(parts)), colormap="viridis")
    buffers = []
    data = pickle.dumps(total, protocol, buffer_callback=buffers.append if out_of_band else None)
    again = pickle.loads(data, buffers=buffers)
    assert len(buffers) == (4 if out_of_band else 0)   # the planes, apart from the pickle's bytes
    planes_equal(total, again)
    assert np.array_equal(again.render(), total.render())
    rows, columns = total.bin_shape
    size = len(data) + sum(len(memoryview(buffer)) for buffer in buffers)
    assert size < rows * columns * 24 + 1000   # the planes' bytes and little more
    window = parts[0].window
    assert len(pickle.dumps(parts[0])) < window[2] * window[3] * 24 + 1000   # a block's window, not the grid


# keywords, the program's arguments
PAINT_OPTIONS = {
    "colours": ({"colormap": "magma", "log": True, "missing_color": (0, 0, 255)},
                ["-c", "magma", "--log", "--missing-color=0000ff"]),
    "clip": ({"clip": 5, "reduce": "max"}, ["--clip=5", "--reduce=max"]),
    "ends": ({"vmin": -300, "vmax": 500, "center": 0}, ["--min=-300", "--max=500", "--center=0"]),
}


@needs_png
@pytest.mark.parametrize("name", list(PAINT_OPTIONS))
def test_paint_options_are_saves(program, tmp_path, name):
    keywords, arguments = PAINT_OPTIONS[name]
    matrix = np.abs(whole_numbers()) + 1
    run = program(matrix, "--fit=100x70", *arguments, name="m.png")
    assert run.code == 0, run.out
    bins = merged(blocks_of(matrix, np.random.default_rng(8)), range(12))
    assert bins.picture(**keywords).png == run.bytes
    bins.save(tmp_path / "b.png", **keywords)
    assert (tmp_path / "b.png").read_bytes() == run.bytes
    # Options given when the bins were made are the paint's unless it says otherwise.
    made = heatmap.Bins(SHAPE, fit=FIT, **keywords)
    made.merge(bins)
    assert made.picture().png == run.bytes
    assert np.array_equal(made.render(alpha=True), png_pixels(run.bytes, "RGBA"))


def test_triplets_are_the_dense_matrix_with_nan_elsewhere(program):
    matrix = whole_numbers(9)
    rows, columns = np.nonzero(~np.isnan(matrix))
    order = np.random.default_rng(9).permutation(len(rows))
    run = program(matrix, "--fit=100x70", "--reduce=sum")
    bins = heatmap.Bins(SHAPE, fit=FIT)
    half = len(order) // 2
    for part in (order[:half], order[half:]):
        bins.add_triplets(rows[part].astype(np.int32), columns[part], matrix[rows[part], columns[part]].astype("f8"))
    assert np.array_equal(bins.render(reduce="sum"), bmp_pixels(run.bytes))


def test_what_bins_refuse():
    matrix = whole_numbers()
    part = heatmap.Bins(SHAPE, fit=FIT, region=(0, 0, 10, 10))
    with pytest.raises(heatmap.Error, match="outside the window"):
        part.add(matrix[:20, :20], 0, 0)
    with pytest.raises(heatmap.Error, match="does not lie inside the matrix"):
        heatmap.Bins(SHAPE, fit=FIT).add(matrix[:20, :20], 360, 0)
    with pytest.raises(ValueError, match="do not merge"):
        part.merge(heatmap.Bins(SHAPE, fit=FIT, transpose=True))
    with pytest.raises(ValueError, match="themselves"):
        part.merge(part)
    with pytest.raises(ValueError, match="grid"):
        part.render(fit=(50, 50))
    with pytest.raises(heatmap.OptionError, match="fit"):
        heatmap.Bins(SHAPE, fit=None)
    with pytest.raises(heatmap.OptionError, match="colormap"):
        heatmap.Bins(SHAPE, fit=FIT, colormap="nope")
    with pytest.raises(TypeError, match="complex"):
        part.add(matrix[:5, :5].astype(complex), 0, 0)
    with pytest.raises(ValueError, match="negative"):
        part.add_triplets(np.array([-1]), np.array([0]), np.array([1.0]))
    with pytest.raises(heatmap.Error, match="No value of the bins"):
        part.render()


def test_only_heatmap_dask_imports_dask():
    code = "import sys, heatmap; heatmap.Bins((4, 4), fit=(2, 2)); assert 'dask' not in sys.modules"
    path = os.pathsep.join(filter(None, [str(MODULE_DIR), os.environ.get("PYTHONPATH")]))
    environment = {**os.environ, "PYTHONPATH": path}
    subprocess.run([sys.executable, "-c", code], check=True, env=environment)
