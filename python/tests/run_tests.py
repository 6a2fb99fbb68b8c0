#!/usr/bin/env python3
"""Runs the pytest suite of the Python module against a build: run_tests.py MODULE_DIR PROGRAM,
MODULE_DIR holding the package heatmap with its extension (CMake's build/python), PROGRAM the
heatmap program of the same build. Exits 77 (skipped) where pytest or numpy is missing."""
import os
import sys

try:
    import numpy  # noqa: F401
    import pytest
except ImportError as missing:
    print(f"{missing.name} is not installed; skipping")
    sys.exit(77)


def main():
    # Run only as the script: the processes multiprocessing spawns (a Dask cluster's workers)
    # import it again as their main module, and must not run the suite themselves.
    module_dir, program = sys.argv[1], sys.argv[2]
    os.environ["HEATMAP_MODULE_DIR"] = module_dir
    os.environ["HEATMAP_PROGRAM"] = program
    sys.dont_write_bytecode = True   # nothing written into the source tree
    # The temporary files in the build directory: pytest's shared /tmp/pytest-of-USER is cleaned by
    # every session, those of other builds running at the same time included.
    temporary = os.path.join(module_dir, "pytest-tmp")
    sys.exit(pytest.main([os.path.dirname(os.path.abspath(__file__)), "-q", "-p", "no:cacheprovider",
                          f"--basetemp={temporary}"]))


if __name__ == "__main__":
    main()
