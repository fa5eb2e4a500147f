# SPDX-License-Identifier: BSD-2-Clause
"""Wrong planes, layouts and values raise TypeError or ValueError with a
message that says what is wrong, and never crash; a refused call copies
nothing, so that a broadcast view of a frame beyond the memory is refused at
no cost."""

import re

import numpy
import pytest

import zidizaz
from numpy_memory import numpy_bytes_allocated_by

Y = numpy.zeros((20, 30), numpy.uint8)
U = numpy.zeros((10, 15), numpy.uint8)
V = numpy.zeros((10, 15), numpy.uint8)
Y10, U10, V10 = (plane.astype(numpy.uint16) for plane in (Y, U, V))
U411 = numpy.zeros((20, 8), numpy.uint8)
V411 = numpy.zeros((20, 8), numpy.uint8)
SIDE = zidizaz.MAX_FRAME_SIDE


def broadcast(rows, columns, dtype=numpy.uint8):
    """A plane of rows x columns zeros held in one sample (strides 0), as
    numpy.broadcast_to makes it: a copy would take every sample's bytes."""
    return numpy.broadcast_to(dtype(0), (rows, columns))


# (planes, keyword arguments, exception, words of the message)
CASES = {
    "uint16 at 8 bits": ((Y10, U10, V10), {}, TypeError, "y: dtype uint16; 8-bit planes are uint8"),
    "uint8 at 10 bits": ((Y, U, V), {"bit_depth": 10}, TypeError, "y: dtype uint8; 10-bit planes are uint16"),
    "float planes": ((Y.astype(float), U, V), {}, TypeError, "y: dtype float64"),
    "signed planes": ((Y.astype(numpy.int8), U, V), {}, TypeError, "y: dtype int8"),
    "signed words at 16 bits": ((Y.astype(numpy.int16), U.astype(numpy.int16), V.astype(numpy.int16)), {"bit_depth": 16}, TypeError, "y: dtype int16; 16-bit planes are uint16 arrays"),
    "big-endian words": ((Y10.astype(">u2"), U10, V10), {"bit_depth": 10}, TypeError, "not in the machine's byte order"),
    "planes of two dtypes": ((Y10, U10, V10.astype(numpy.uint32)), {"bit_depth": 10}, TypeError, "v: dtype uint32"),
    "a list": (([[0] * 30] * 20, U, V), {}, TypeError, "y must be a 2-D numpy array of uint8, not list"),
    "None for y": ((None, U, V), {}, TypeError, "y must be a 2-D numpy array of uint8, not NoneType"),
    "3-D y": ((numpy.zeros((20, 30, 3), numpy.uint8), U, V), {}, ValueError, "y has 3 dimensions, shape (20, 30, 3); a plane is a 2-D array"),
    "1-D u": ((Y, U.ravel(), V), {}, ValueError, "u has 1 dimension, shape (150,)"),
    "4:2:0 chroma too small": ((Y, U[:9], V), {}, ValueError, "u has shape (9, 15); 4:2:0 chroma of a 30x20 frame (y (20, 30)) has shape (10, 15)"),
    "4:2:0 planes as 4:2:2": ((Y, U, V), {"chroma": "422"}, ValueError, "u has shape (10, 15); 4:2:2 chroma of a 30x20 frame"),
    "4:2:0 planes as 4:4:4": ((Y, U, V), {"chroma": "444"}, ValueError, "has shape (20, 30)"),
    "chroma of odd sizes rounds up": ((Y[:, :29], U[:, :14], V), {}, ValueError, "u has shape (10, 14); 4:2:0 chroma of a 29x20 frame (y (20, 29)) has shape (10, 15)"),
    "three planes for grey": ((Y, U, V), {"chroma": "mono"}, ValueError, 'chroma "mono" takes the y plane alone'),
    "grey planes for 4:2:0": ((Y,), {}, ValueError, 'chroma "420" takes three planes, y, u and v; for luma alone, chroma="mono"'),
    "4:2:0 planes as 4:1:1": ((Y, U, V), {"chroma": "411"}, ValueError, "u has shape (10, 15); 4:1:1 chroma of a 30x20 frame (y (20, 30)) has shape (20, 8)"),
    "4:1:1 planes a column short": ((Y, U411[:, :7], V411), {"chroma": "411"}, ValueError, "u has shape (20, 7); 4:1:1 chroma of a 30x20 frame (y (20, 30)) has shape (20, 8)"),
    "grey planes for 4:1:1": ((Y,), {"chroma": "411"}, ValueError, 'chroma "411" takes three planes, y, u and v'),
    "no layout": ((Y, U, V), {"chroma": "410"}, ValueError, "chroma '410' is no layout; use \"420\", \"422\", \"411\", \"444\" or \"mono\""),
    "layout as a number": ((Y, U, V), {"chroma": 420}, TypeError, "chroma must be a str, not int"),
    "no range": ((Y, U, V), {"range": "tv"}, ValueError, "range 'tv' is no range"),
    "bit depth the library refuses": ((Y10, U10, V10), {"bit_depth": 17}, ValueError, "bit_depth 17 is outside 8 to 16"),
    "bit depth refused before a broadcast plane is copied": ((broadcast(4096, 4096, numpy.uint16),), {"chroma": "mono", "bit_depth": 17}, ValueError, "bit_depth 17 is outside 8 to 16"),
    "an empty frame": ((Y[:0], U[:0], V[:0]), {}, ValueError, "size 30x0 is empty"),
    "a frame beyond the library's": ((broadcast(2, 40000),), {"chroma": "mono"}, ValueError, "beyond 32768 pixels a side"),
    # Copied, they would take 128 MiB and 1 TiB.
    "a broadcast plane a column too wide": ((broadcast(4096, SIDE + 1),), {"chroma": "mono"}, ValueError, f"y has shape (4096, {SIDE + 1}): size {SIDE + 1}x4096 is beyond {SIDE} pixels a side"),
    "a broadcast frame of 2^20 x 2^20": ((broadcast(1 << 20, 1 << 20),), {"chroma": "mono"}, ValueError, "size 1048576x1048576 is beyond 32768 pixels a side"),
    "strength beyond 32 bits": ((Y, U, V), {"strength": 2**31}, ValueError, "strength 2147483648 does not fit in 32 bits"),
    "threshold as a float": ((Y, U, V), {"threshold": 50.0}, TypeError, "threshold must be an integer, not float"),
    "mode as a str": ((Y, U, V), {"mode": "1"}, TypeError, "mode must be an integer, not str"),
    "high band as 2": ((Y, U, V), {"high_band": 2}, ValueError, "high_band 2 is neither True nor False"),
    "high band as a str": ((Y, U, V), {"high_band": "yes"}, TypeError, "high_band must be True or False"),
    "no level": ((Y, U, V), {"isa": "mmx"}, ValueError, '"mmx" is no instruction-set level'),
    "threads the library refuses": ((Y, U, V), {"threads": zidizaz.MAX_THREADS + 1}, ValueError, f"threads {zidizaz.MAX_THREADS + 1} is outside 0"),
    "negative threads": ((Y, U, V), {"threads": -1}, ValueError, "threads -1 is outside 0"),
}


@pytest.mark.parametrize("planes, arguments, error, words", CASES.values(), ids=CASES.keys())
def test_faults_are_named(planes, arguments, error, words):
    def refused(call):
        with pytest.raises(error, match=re.escape(words)):
            call()

    with zidizaz.Filter(max_width=64, max_height=64) as f:
        calls = [lambda: zidizaz.filter(*planes, **arguments)]
        if "threads" not in arguments and "isa" not in arguments:
            calls.append(lambda: f.filter(*planes, **arguments))
        for call in calls:
            # No plane copied, no result made: what numpy takes is a few
            # bytes of the call's own.
            assert numpy_bytes_allocated_by(lambda: refused(call)) < 1 << 20


def test_settings_outside_the_controls_ranges_are_the_librarys_to_take():
    # The library takes every 32-bit setting, as the plug-in's host hands them.
    for settings in ({"strength": 10**6}, {"threshold": -(2**31)}, {"mode": 7}, {"high_band": numpy.bool_(True)}):
        zidizaz.filter(Y, U, V, **settings)


def test_a_closed_filter_refuses_work():
    f = zidizaz.Filter(max_width=32, max_height=32)
    f.close()
    f.close()
    assert f.closed
    for call in (lambda: f.filter(Y, U, V), lambda: f.reserve(64, 64)):
        with pytest.raises(ValueError, match="the Filter is closed"):
            call()


@pytest.mark.parametrize(
    "options, error, words",
    [
        ({"max_width": 0}, ValueError, "size 0x1088 is empty"),
        ({"max_height": zidizaz.MAX_FRAME_SIDE + 1}, ValueError, f"beyond {zidizaz.MAX_FRAME_SIDE} pixels a side"),
        ({"max_width": "wide"}, TypeError, "max_width must be an integer, not str"),
        ({"threads": 1.5}, TypeError, "threads must be an integer, not float"),
        ({"isa": "avx9"}, ValueError, '"avx9" is no instruction-set level'),
        ({"isa": None}, TypeError, "isa must be a str, not NoneType"),
    ],
)
def test_filter_options_are_checked(options, error, words):
    with pytest.raises(error, match=re.escape(words)):
        zidizaz.Filter(**options)


def test_reserve_is_checked():
    with zidizaz.Filter(max_width=16, max_height=16) as f:
        with pytest.raises(ValueError, match=re.escape(f"beyond {zidizaz.MAX_FRAME_SIDE} pixels a side")):
            f.reserve(zidizaz.MAX_FRAME_SIDE + 1, 16)
        f.reserve(64, 48)
        f.filter(Y, U, V)
