# SPDX-License-Identifier: BSD-2-Clause
"""Builds the zidizaz Python package for pip: `pip install --no-build-isolation .`

The extension module is built by the project's own CMake build
(python/CMakeLists.txt), so that its compiler flags, kernels and library are
those of every other front end; setuptools only puts the result in the wheel.
The package's version is the CMake project's.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = Path(__file__).resolve().parent


def project_version():
    text = (SOURCE_DIR / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(\s*zidizaz\s+VERSION\s+([0-9.]+)", text, re.MULTILINE)
    if not match:
        sys.exit("setup.py: no project(zidizaz VERSION ...) line in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    """The module that CMake's zidizaz_python target builds."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("setup.py: cmake was not found; on Debian, apt-get install cmake "
                     "(scripts/install-python-deps.sh installs everything the module needs)")
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = [
            cmake, "-S", str(SOURCE_DIR), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DZIDIZAZ_PYTHON=ON", "-DZIDIZAZ_PYTHON_REQUIRED=ON",
            # The Python that runs pip, whatever is first on PATH.
            f"-DPython_EXECUTABLE={sys.executable}",
            "-DZIDIZAZ_TESTS=OFF", "-DZIDIZAZ_CLI=OFF", "-DZIDIZAZ_BENCH=OFF", "-DZIDIZAZ_GSTREAMER=OFF",
        ]
        try:
            # pybind11 from pip, where that is how it came; Debian's pybind11-dev
            # is found by CMake itself.
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except (ImportError, AttributeError):
            pass
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(build_dir), "--target", ext.target, "-j", jobs], check=True)

        built = sorted((build_dir / "python" / "zidizaz").glob("_zidizaz*" + Path(self.get_ext_filename("x")).suffix))
        if len(built) != 1:
            sys.exit(f"setup.py: expected one built module in {build_dir / 'python' / 'zidizaz'}, found {built}")
        destination = Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], destination)


setup(
    version=project_version(),
    packages=["zidizaz"],
    package_dir={"": "python"},
    package_data={"zidizaz": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("zidizaz._zidizaz", target="zidizaz_python")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
