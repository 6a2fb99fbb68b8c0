"""The library runs without the GIL: other Python threads go on meanwhile, several
conversions at once give the pictures each gives alone, and none copies its array."""
import subprocess
import sys
import textwrap
import threading
import tracemalloc

import numpy as np
import pytest

from conftest import MODULE_DIR, bmp_pixels, heatmap, smooth, values_of

# save() writes a FIFO in place, and opening a FIFO waits for its reader; the picture is larger
# than a pipe holds, so its writing waits for the reader too. The reader is Python code on the
# main thread: it runs only while save() waits without the GIL. Held, the two threads would
# wait for each other forever, and the time limit would end the script, not a clock's reading.
FIFO_SCRIPT = textwrap.dedent("""
    import os, sys, threading
    sys.path.insert(0, sys.argv[1])
    import numpy as np, heatmap
    fifo = sys.argv[2]
    os.mkfifo(fifo)
    y, x = np.mgrid[0:400, 0:500]
    array = (x * y).astype(np.float32)
    failures = []
    def write():
        try:
            heatmap.save(fifo, array, format="bmp")
        except Exception as error:
            failures.append(error)
    writer = threading.Thread(target=write)
    writer.start()
    small = heatmap.render(array[:3, :3])   # a second conversion while the first waits
    with open(fifo, "rb") as reader:
        data = reader.read()
    writer.join()
    assert not failures, failures
    np.save(sys.argv[3], small)
    sys.stdout.buffer.write(data)
""")


def test_other_threads_run_while_the_library_works(program, tmp_path):
    completed = subprocess.run([sys.executable, "-c", FIFO_SCRIPT, str(MODULE_DIR), str(tmp_path / "fifo"),
                                str(tmp_path / "small.npy")], capture_output=True, timeout=120)
    assert completed.returncode == 0, completed.stderr.decode()
    y, x = np.mgrid[0:400, 0:500]
    array = (x * y).astype(np.float32)
    assert completed.stdout == program(array).bytes
    assert np.array_equal(np.load(tmp_path / "small.npy"), bmp_pixels(program(array[:3, :3]).bytes))


def test_threads_at_once_give_the_pictures_each_gives_alone():
    arrays = [values_of(dtype, (300, 200), seed) for seed, dtype in enumerate(["f4", "i2", "f8", "u1"] * 2)]
    options = [{"fit": (50, 50)}, {"colormap": "viridis"}, {"log": True}, {"transpose": True, "threads": 2}] * 2
    alone = [heatmap.render(array, **keywords) for array, keywords in zip(arrays, options)]
    results = [None] * len(arrays)
    start = threading.Barrier(len(arrays))

    def convert(k):
        start.wait()
        for _ in range(3):
            results[k] = heatmap.render(arrays[k], **options[k])

    with pytest.warns(heatmap.HeatmapWarning):   # --log paints the values not above zero as missing
        threads = [threading.Thread(target=convert, args=(k,)) for k in range(len(arrays))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    for k in range(len(arrays)):
        assert np.array_equal(results[k], alone[k]), k


@pytest.mark.parametrize("layout", ["c_order", "fortran_order", "strided", "dataframe"])
def test_no_copy_of_the_array(tmp_path, layout):
    """What Python allocates during the calls (numpy's arrays included) is a small part of the
    array's 16 MB: the array is read in place, whatever its layout."""
    array = np.random.default_rng(3).random((2000, 2000), dtype=np.float32)
    data = {"c_order": array, "fortran_order": np.asfortranarray(array), "strided": array[::-1, ::2]}.get(layout)
    if layout == "dataframe":
        pandas = pytest.importorskip("pandas")
        data = pandas.DataFrame(array, copy=False)
    tracemalloc.start()
    try:
        heatmap.render(data, fit=(100, 100))
        heatmap.save(tmp_path / "m.bmp", data, fit=(100, 100))
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < array.nbytes / 50, peak
