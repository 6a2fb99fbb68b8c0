"""heatmap.dask on a cluster of worker processes on this machine: the picture of a Dask array, or
of a DataFrame of triplets, is the program's --fit picture of the same matrix as a .npy file,
whatever the chunks; a chunk that fails raises on the client and leaves no file."""
import os

import numpy as np
import pytest

from conftest import MODULE_DIR, bmp_pixels, heatmap

dask_array = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")
import heatmap.dask  # noqa: E402

# distributed's tornado of Debian's bookworm warns of its own use of the event loop.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

SHAPE = (370, 530)   # bins of 6 for a box of 100 x 70
FIT = (100, 70)


@pytest.fixture(scope="module")
def client():
    """One cluster for the module: three worker processes, on loopback only."""
    # The workers are new interpreters: they import heatmap from where this process does.
    before = os.environ.get("PYTHONPATH")
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [str(MODULE_DIR), before]))
    try:
        cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, host="127.0.0.1",
                                           dashboard_address=None)
        with cluster, distributed.Client(cluster) as connected:
            yield connected
    finally:
        if before is None:
            del os.environ["PYTHONPATH"]
        else:
            os.environ["PYTHONPATH"] = before


def matrix_of(kind, seed=4):
    rng = np.random.default_rng(seed)
    if kind == "int32":
        return rng.integers(-2 ** 20, 2 ** 20, SHAPE, dtype=np.int32)
    if kind == "fractions":
        return rng.standard_normal(SHAPE)
    matrix = rng.integers(-1000, 1000, SHAPE).astype(np.float32)   # whole numbers, NaN cells, missing bins
    matrix[rng.random(SHAPE) < 0.05] = np.nan
    matrix[12:24, 30:42] = np.nan
    return matrix


# chunks, as dask.array.from_array takes them
CHUNKINGS = {
    "through_bins_both_ways": (47, 61),
    "uneven": ((100, 3, 267), (13, 500, 17)),
    "one_chunk": SHAPE,
    "single_rows": ((1,) * 10 + (360,), 530),
}


def arguments_of(reduce, options):
    words = ["--fit=100x70", f"--reduce={reduce}"]
    return words + [f"--{key}" if value is True else f"--{key}={value}" for key, value in options.items()]


@pytest.mark.parametrize("chunking", list(CHUNKINGS))
@pytest.mark.parametrize("kind,reduce", [("whole", "mean"), ("whole", "max"), ("whole", "min"), ("whole", "sum"),
                                         ("int32", "mean"), ("int32", "sum")])
def test_picture_is_the_programs_fit(client, program, tmp_path, chunking, kind, reduce):
    matrix = matrix_of(kind)
    run = program(matrix, *arguments_of(reduce, {}))
    assert run.code == 0, run.out
    array = dask_array.from_array(matrix, chunks=CHUNKINGS[chunking])
    heatmap.dask.save(tmp_path / "dask.bmp", array, fit=FIT, reduce=reduce)
    assert (tmp_path / "dask.bmp").read_bytes() == run.bytes


@pytest.mark.parametrize("options", [{"transpose": True}, {"origin": "lower"}, {"transpose": True, "origin": "lower"}],
                         ids=["T", "lower", "T_lower"])
@pytest.mark.parametrize("split_every", [2, 4, 9])
def test_orientation_and_fan_in(client, program, options, split_every):
    matrix = matrix_of("whole", 5)
    run = program(matrix, *arguments_of("max", options))
    array = dask_array.from_array(matrix, chunks=(47, 61))
    rendered = heatmap.dask.render(array, fit=FIT, reduce="max", split_every=split_every, **options)
    assert np.array_equal(rendered, bmp_pixels(run.bytes))


def test_fractional_means_within_one_colour_entry(client, program):
    matrix = matrix_of("fractions")
    run = program(matrix, "--fit=100x70", "-c", "gray")
    array = dask_array.from_array(matrix, chunks=(47, 61))
    rendered = heatmap.dask.render(array, fit=FIT, colormap="gray")
    assert np.abs(rendered.astype(int) - bmp_pixels(run.bytes)).max() <= 1   # gray: one level an entry


def test_array_generated_on_the_workers(client):
    """A random array no one holds, painted without the data leaving the workers: the bins
    reach the client (a future's result), the chunks never do."""
    array = dask_array.random.RandomState(1).random_sample((2000, 3000), chunks=(300, 700)).astype(np.float32)
    bins = heatmap.dask.bins(array, fit=(200, 100))
    total = client.compute(bins).result()
    assert total.side == 20 and total.planes()["cells"] == 6_000_000
    # Chunks whose edges are bins' edges: each bin's sums are the program's to the bit.
    assert np.array_equal(total.render(), heatmap.render(array.compute(), fit=(200, 100)))
    # Without the cluster, on the threads of this process: the same bins.
    threaded = bins.compute(scheduler="threads")
    assert np.array_equal(threaded.planes()["sum"], total.planes()["sum"])


def test_triplets_are_the_dense_matrix(client, program, tmp_path):
    pandas = pytest.importorskip("pandas")
    dask_frame = pytest.importorskip("dask.dataframe")
    matrix = matrix_of("whole", 6)
    rows, columns = np.nonzero(~np.isnan(matrix))
    frame = pandas.DataFrame({"i": rows, "j": columns.astype(np.int32), "v": matrix[rows, columns]})
    frame = dask_frame.from_pandas(frame.sample(frac=1, random_state=2), npartitions=7)
    for reduce in ("mean", "max", "sum"):
        run = program(matrix, *arguments_of(reduce, {}))
        with pytest.warns(heatmap.HeatmapWarning) as warned:
            heatmap.dask.save_triplets(tmp_path / "t.bmp", frame, row="i", column="j", value="v", shape=SHAPE,
                                       fit=FIT, reduce=reduce)
        assert (tmp_path / "t.bmp").read_bytes() == run.bytes
        assert [str(line.message) for line in warned] == run.err.splitlines()   # the missing cells counted


def test_failing_chunk_raises_on_the_client_and_leaves_no_file(client, tmp_path):
    def complex_in_one(block, block_info=None):
        return block.astype(complex) if block_info[0]["chunk-location"] == (1, 2) else block

    array = dask_array.from_array(matrix_of("whole"), chunks=(100, 100)).map_blocks(complex_in_one, dtype=np.float32)
    place = tmp_path / "place"
    place.mkdir()
    with pytest.raises(TypeError, match=r"chunk at row 100, column 200 .*complex numbers"):
        heatmap.dask.save(place / "m.png", array, fit=FIT)
    assert os.listdir(place) == []


def test_refused_before_any_work(client):
    matrix = dask_array.zeros(SHAPE, chunks=100)
    with pytest.raises(TypeError, match="complex"):
        heatmap.dask.save("never.png", matrix.astype(complex), fit=FIT)
    with pytest.raises(heatmap.OptionError, match="colormap"):
        heatmap.dask.bins(matrix, fit=FIT, colormap="nope")
    with pytest.raises(ValueError, match="unknown sizes"):
        heatmap.dask.bins(matrix[matrix[:, 0] > 0], fit=FIT)
    with pytest.raises(ValueError, match="split_every"):
        heatmap.dask.bins(matrix, fit=FIT, split_every=1)
