"""Builds heatmap._heatmap with CMake, over the C++ library in the directory above.

pip install --no-build-isolation ./python (Debian: python3-setuptools, cmake, g++; offline)
configures the source tree above this directory in a build directory of its own, builds the
one target heatmap_python (the library, position independent, and the extension), and puts
the extension into the package. HEATMAP_SOURCE_DIR names another source tree;
CMAKE_BUILD_PARALLEL_LEVEL the number of compile jobs (8 by default); HEATMAP_CMAKE_ARGS adds
configure arguments (-DHEATMAP_PNG=OFF, say).
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("HEATMAP_SOURCE_DIR", HERE.parent)).resolve()


def project_version():
    """The version in the top CMakeLists.txt, which the program prints for --version."""
    if not (SOURCE / "python" / "setup.py").exists():
        sys.exit(f"setup.py: {SOURCE} is not heatmap's source tree (a pip that copied python/ away from it?); "
                 "HEATMAP_SOURCE_DIR names the tree")
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(heatmap VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[], py_limited_api=True)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release", "-DHEATMAP_TESTS=OFF", "-DHEATMAP_BENCH=OFF",
            "-DHEATMAP_PYTHON_MODULE=ON", f"-DPython3_EXECUTABLE={sys.executable}",
        ] + shlex.split(os.environ.get("HEATMAP_CMAKE_ARGS", ""))
        subprocess.check_call(configure)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "8")
        subprocess.check_call(["cmake", "--build", str(build), "--target", "heatmap_python", "-j", jobs])
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build / "python" / "heatmap" / "_heatmap.abi3.so", target)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("heatmap._heatmap")],
    cmdclass={"build_ext": CMakeBuild},
    options={"bdist_wheel": {"py_limited_api": "cp311"}},
)
