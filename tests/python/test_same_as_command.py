# SPDX-License-Identifier: BSD-2-Clause
"""The module gives the command's bytes for the same frames and settings."""

import numpy
import pytest

import zidizaz
from clips import SAMPLE, Layout, blocky_clip, command_filtered, decoded_frames

SETTINGS = {
    "default": {},
    "strong": {"strength": 200, "threshold": 200, "mode": 2},
    "high band": {"high_band": True},
}

GENERATED = {
    "4:2:0 8-bit odd size": (Layout("420"), 37, 21),
    "4:2:2 8-bit": (Layout("422"), 48, 40),
    "4:4:4 8-bit full range": (Layout("444", range="full"), 40, 24),
    "grey 8-bit": (Layout("mono"), 35, 33),
    "4:2:0 10-bit": (Layout("420", bit_depth=10), 50, 34),
    "4:2:2 12-bit full range": (Layout("422", bit_depth=12, range="full"), 33, 18),
    "grey 10-bit": (Layout("mono", bit_depth=10), 24, 17),
    "4:1:1 8-bit (DV)": (Layout("411"), 720, 32),
    "4:1:1 8-bit odd width full range": (Layout("411", range="full"), 43, 21),
}


def assert_same_frames(actual, expected):
    assert len(actual) == len(expected)
    for number, (got, wanted) in enumerate(zip(actual, expected)):
        for plane, (a, b) in enumerate(zip(got, wanted)):
            assert a.dtype == b.dtype and a.shape == b.shape, f"frame {number} plane {plane}"
            if not numpy.array_equal(a, b):
                differ = numpy.argwhere(a != b)
                pytest.fail(f"frame {number} plane {plane}: {len(differ)} samples differ, first at {tuple(differ[0])}")


def filtered(layout, frames, settings, **filter_options):
    with zidizaz.Filter(**filter_options) as f:
        results = []
        for frame in frames:
            result = f.filter(*frame, **layout.filter_arguments(), **settings)
            results.append((result,) if layout.chroma == "mono" else result)
        return results


@pytest.fixture(scope="module")
def sample_frames():
    return decoded_frames(SAMPLE)


@pytest.mark.parametrize("settings", SETTINGS.values(), ids=SETTINGS.keys())
def test_the_sample(command, sample_frames, settings):
    layout = Layout("420")
    expected = command_filtered(command, layout, sample_frames, settings)
    assert_same_frames(filtered(layout, sample_frames, settings), expected)
    # The filter changes the sample, so the comparison says something.
    assert not numpy.array_equal(expected[10][0], sample_frames[10][0])


@pytest.mark.parametrize("settings", SETTINGS.values(), ids=SETTINGS.keys())
@pytest.mark.parametrize("clip", GENERATED.values(), ids=GENERATED.keys())
def test_generated_clips(command, clip, settings):
    layout, width, height = clip
    frames = blocky_clip(layout, width, height, frames=3)
    expected = command_filtered(command, layout, frames, settings)
    assert_same_frames(filtered(layout, frames, settings), expected)


@pytest.mark.parametrize("isa", ["reference", "sse2", "avx2", "avx512"])
def test_411_at_every_level_gives_the_reference_bytes(command, isa):
    levels = zidizaz.isa_names()[1:]
    if levels.index(isa) > levels.index(zidizaz.best_isa()):
        pytest.skip(f"{isa}: not on this machine")
    layout = Layout("411")
    # The last chroma sample of a row over two pixels, and rows of whole vectors.
    for width, height in ((182, 17), (720, 8)):
        frames = blocky_clip(layout, width, height, frames=2)
        expected = command_filtered(command, layout, frames, SETTINGS["strong"], isa="reference")
        assert_same_frames(filtered(layout, frames, SETTINGS["strong"], isa=isa, threads=3), expected)


def test_the_one_call_filter_and_a_small_context(command):
    # zidizaz.filter, and a Filter made for smaller frames that grows to them.
    layout = Layout("420", bit_depth=10)
    frames = blocky_clip(layout, 70, 36, frames=2)
    settings = SETTINGS["strong"]
    expected = command_filtered(command, layout, frames, settings)
    assert_same_frames([zidizaz.filter(*frame, **layout.filter_arguments(), **settings) for frame in frames], expected)
    assert_same_frames(filtered(layout, frames, settings, max_width=16, max_height=16), expected)
