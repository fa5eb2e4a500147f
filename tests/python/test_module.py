# SPDX-License-Identifier: BSD-2-Clause
"""What the module says about itself: its version, levels, constants,
docstrings and type stub."""

import ast
import inspect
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
    callables += [getattr(zidizaz.Filter, name) for name in ("filter", "reserve", "close", "__enter__", "__exit__")]
    for function in callables:
        assert function.__doc__, function
        # help() and editors show the signature, as for Python's own built-ins.
        inspect.signature(function)
    for name in ("closed", "isa", "threads"):
        assert getattr(zidizaz.Filter, name).__doc__, name

    # The defaults the signatures give are the library's.
    defaults = {name: parameter.default for name, parameter in inspect.signature(zidizaz.filter).parameters.items()}
    assert defaults["strength"] == zidizaz.STRENGTH_DEFAULT and defaults["threshold"] == zidizaz.THRESHOLD_DEFAULT
    assert defaults["mode"] == zidizaz.MODE_DEFAULT and defaults["isa"] == "best"
    assert list(inspect.signature(zidizaz.Filter).parameters) == ["max_width", "max_height", "threads", "isa"]
    assert inspect.signature(zidizaz.Filter).parameters["max_width"].default == zidizaz.DEFAULT_MAX_WIDTH
    method = inspect.signature(zidizaz.Filter.filter).parameters
    assert list(method)[:4] == ["self", "y", "u", "v"] and method["chroma"].kind is inspect.Parameter.KEYWORD_ONLY


def test_a_filter_as_a_context_manager():
    with zidizaz.Filter(max_width=64, max_height=64, threads=1, isa="reference") as f:
        assert not f.closed and f.threads == 1 and f.isa == "reference"
        assert repr(f) == "<zidizaz.Filter isa='reference' threads=1>"
    assert f.closed and repr(f) == "<zidizaz.Filter (closed)>"
