# SPDX-License-Identifier: BSD-2-Clause
"""What the module says about itself: its version, levels, constants,
docstrings and type stub."""

import ast
import re
import subprocess
from pathlib import Path

import zidizaz

SOURCE = Path(__file__).resolve().parents[2]


def test_version_and_level_are_the_commands(command):
    version = subprocess.run([str(command), "--version"], capture_output=True, text=True, check=True).stdout
    assert re.match(rf"zidizaz \S+ \(library {re.escape(zidizaz.__version__)}\)", version)
    assert f"instruction set: {zidizaz.best_isa()} " in version
    assert zidizaz.isa_names()[0] == "best" and "reference" in zidizaz.isa_names()
    assert zidizaz.best_isa() in zidizaz.isa_names()[1:]


def test_the_constants_are_the_headers():
    header = (SOURCE / "include" / "zidizaz" / "zidizaz.h").read_text()
    macros = dict(re.findall(r"^#define ZIDIZAZ_(\w+) \(?(-?\d+)\)?$", header, re.MULTILINE))
    names = [name for name in zidizaz.__all__ if name.isupper()]
    assert names
    for name in names:
        assert getattr(zidizaz, name) == int(macros[name]), name


def test_everything_public_has_a_docstring_and_a_type():
    stub = ast.parse((SOURCE / "python" / "zidizaz" / "_zidizaz.pyi").read_text())
    typed = {node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)}
    typed |= {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert set(zidizaz.__all__) <= typed, set(zidizaz.__all__) - typed
    assert (SOURCE / "python" / "zidizaz" / "py.typed").is_file()

    assert "Filter" in zidizaz.__doc__
    callables = [zidizaz.filter, zidizaz.best_isa, zidizaz.isa_names, zidizaz.Filter]
    callables += [getattr(zidizaz.Filter, name) for name in ("filter", "reserve", "close")]
    for function in callables:
        # The first line is the signature, as for Python's own built-ins.
        assert function.__doc__ and function.__doc__.startswith(function.__name__ + "("), function
    for name in ("closed", "isa", "threads"):
        assert getattr(zidizaz.Filter, name).__doc__, name
    # The defaults the docstrings give are the library's.
    assert f"strength={zidizaz.STRENGTH_DEFAULT}, threshold={zidizaz.THRESHOLD_DEFAULT}" in zidizaz.filter.__doc__


def test_a_filter_as_a_context_manager():
    with zidizaz.Filter(max_width=64, max_height=64, threads=1, isa="reference") as f:
        assert not f.closed and f.threads == 1 and f.isa == "reference"
        assert repr(f) == "<zidizaz.Filter isa='reference' threads=1>"
    assert f.closed and repr(f) == "<zidizaz.Filter (closed)>"
