# SPDX-License-Identifier: BSD-2-Clause
"""Fixtures of the Python tests: the zidizaz command that results are
compared with. ctest names the one it built in ZIDIZAZ_COMMAND; run by hand,
the tests look in build/native as well."""

import os
from pathlib import Path

import pytest


@pytest.fixture(scope="session")
def command() -> Path:
    named = os.environ.get("ZIDIZAZ_COMMAND")
    candidates = [Path(named)] if named else [Path(__file__).resolve().parents[2] / "build" / "native" / "cli" / "zidizaz"]
    for candidate in candidates:
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    pytest.skip(f"the zidizaz command is not at {candidates[0]} (set ZIDIZAZ_COMMAND or build it)")
