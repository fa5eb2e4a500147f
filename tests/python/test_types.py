# SPDX-License-Identifier: BSD-2-Clause
"""The type stub matches the module, and a type checker accepts the calls
the README shows and flags wrong ones (mypy, Debian's python3-mypy)."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import zidizaz

pytest.importorskip("mypy", reason="mypy is not installed (python3-mypy; scripts/install-python-deps.sh)")


def no_config(directory: Path) -> str:
    """An empty configuration, so that none of the tree's or the user's applies."""
    path = directory / "mypy.ini"
    path.write_text("[mypy]\n")
    return str(path)


def environment():
    package_parent = str(Path(zidizaz.__file__).resolve().parents[1])
    return dict(os.environ, PYTHONPATH=package_parent, MYPYPATH=package_parent)


def test_the_stub_matches_the_module(tmp_path):
    # pybind11 makes its classes with a metaclass of its own, which a stub does not name.
    allowlist = tmp_path / "allowlist"
    allowlist.write_text("zidizaz.Filter\nzidizaz._zidizaz.Filter\n")
    run = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "zidizaz", "--allowlist", str(allowlist), "--mypy-config-file",
         no_config(tmp_path)],
        capture_output=True, text=True, timeout=300, cwd=tmp_path, env=environment(),
    )
    assert run.returncode == 0, run.stdout + run.stderr


def test_a_type_checker_flags_wrong_calls(tmp_path):
    program = tmp_path / "calls.py"
    program.write_text(textwrap.dedent("""\
        import numpy
        import zidizaz

        y = numpy.zeros((16, 16), numpy.uint8)
        u = numpy.zeros((8, 8), numpy.uint8)
        with zidizaz.Filter(max_width=16, max_height=16, threads=1) as f:
            a, b, c = f.filter(y, u, u, strength=120, threshold=100)
            grey = f.filter(y, chroma="mono", out=y.copy())
        reveal_type(grey)
        deep = zidizaz.filter(y.astype(numpy.uint16), chroma="mono", bit_depth=10, range="full")
        reveal_type(deep)
        zidizaz.filter(y, u, u, strength="strong")  # line 12
        zidizaz.filter(y, u, u, chroma="410")  # line 13
        zidizaz.filter(y, u)  # line 14
        zidizaz.filter(y, u, u.astype(numpy.uint16))  # line 15
        """))
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", str(tmp_path / "cache"), "--strict",
         "--config-file", no_config(tmp_path), str(program)],
        capture_output=True, text=True, timeout=300, cwd=tmp_path, env=environment(),
    )
    assert run.returncode in (0, 1), run.stdout + run.stderr
    lines = run.stdout.splitlines()
    flagged = {int(line.split(":")[1]) for line in lines if ": error:" in line}
    assert flagged == {12, 13, 14, 15}, run.stdout
    revealed = [line for line in lines if "Revealed type" in line]
    assert "_8Bit" in revealed[0] and "_16Bit" in revealed[1], run.stdout
