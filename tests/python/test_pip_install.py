# SPDX-License-Identifier: BSD-2-Clause
"""`pip install --no-build-isolation .` as the README gives it: in a fresh
virtual environment that sees the system's numpy, from a copy of the
source tree, with no package index at all; the installed module filters a
frame, and the tree holds nothing new that git would see."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]


def run(arguments, **options):
    result = subprocess.run(arguments, capture_output=True, text=True, timeout=600, **options)
    assert result.returncode == 0, f"{' '.join(map(str, arguments))}:\n{result.stdout}\n{result.stderr}"
    return result.stdout


def copy_of_the_tree(destination: Path):
    """The files git would commit (tracked and new, not ignored), in a
    repository of their own."""
    if shutil.which("git") is None or not (SOURCE / ".git").exists():
        pytest.skip("the source tree is no git checkout")
    listed = run(["git", "-C", str(SOURCE), "ls-files", "-z", "--cached", "--others", "--exclude-standard"])
    for name in filter(None, listed.split("\0")):
        if (SOURCE / name).is_file():
            (destination / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(SOURCE / name, destination / name)
    git = ["git", "-C", str(destination), "-c", "user.name=test", "-c", "user.email=test@localhost"]
    run(git[:3] + ["init", "-q"])
    run(git + ["add", "-A"])
    run(git + ["commit", "-q", "-m", "the tree as copied"])
    return git


def test_pip_install_in_a_fresh_virtual_environment(tmp_path):
    tree = tmp_path / "source"
    git = copy_of_the_tree(tree)
    environment = tmp_path / "venv"
    # The interpreter the tests run on, which is the one with numpy.
    run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)])
    python = environment / "bin" / "python3"
    run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "-q", "."], cwd=tree,
        env=dict(os.environ, PIP_NO_CACHE_DIR="1",
                 CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)))

    script = (
        "import zidizaz, numpy\n"
        "y = numpy.random.default_rng(0).integers(0, 256, (64, 96), dtype=numpy.uint8)\n"
        "u = numpy.full((32, 48), 128, numpy.uint8)\n"
        "fy, fu, fv = zidizaz.filter(y, u, u.copy(), strength=150, threshold=150)\n"
        "print(zidizaz.__file__, zidizaz.__version__, int((fy != y).sum()))\n"
    )
    # Run from elsewhere, so that nothing of the tree is imported.
    module, version, changed = run([str(python), "-c", script], cwd=tmp_path,
                                   env={k: v for k, v in os.environ.items() if k != "PYTHONPATH"}).split()
    assert module.startswith(str(environment)) and int(changed) > 0
    metadata = run([str(python), "-c", "import importlib.metadata as m; print(m.version('zidizaz'))"], cwd=tmp_path)
    assert metadata.strip() == version
    installed = {path.name for path in Path(module).parent.iterdir()}
    assert {"py.typed", "_zidizaz.pyi", "__init__.py"} <= installed

    assert run(git + ["status", "--porcelain", "--untracked-files=all"]) == ""
