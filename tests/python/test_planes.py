# SPDX-License-Identifier: BSD-2-Clause
"""Planes as callers have them: strided views give the bytes of C-ordered
copies, and out= receives the result where the caller wants it."""

import av
import numpy
import pytest

import zidizaz
from clips import Layout, blocky_clip, plane_view
from numpy_memory import numpy_bytes_allocated_by

STRONG = {"strength": 150, "threshold": 150}


def contiguous_result(frame, layout, **settings):
    return zidizaz.filter(*(numpy.ascontiguousarray(plane) for plane in frame), **layout.filter_arguments(), **settings)


def assert_planes_equal(actual, expected):
    assert len(actual) == len(expected)
    for a, b in zip(actual, expected):
        assert a.dtype == b.dtype and a.shape == b.shape
        numpy.testing.assert_array_equal(a, b)


def embedded(plane, rows_before, columns_before, row_pad, column_step=1, fill=0):
    """The plane as a view into a larger array: offset, padded rows, and
    samples column_step apart."""
    rows, columns = plane.shape
    big = numpy.full((rows + rows_before + 3, (columns + columns_before + row_pad) * column_step), fill, plane.dtype)
    view = big[rows_before : rows_before + rows, columns_before * column_step : (columns_before + columns) * column_step : column_step]
    view[...] = plane
    return view


LAYOUTS = {
    "4:2:0 8-bit": Layout("420"),
    "4:2:2 10-bit": Layout("422", bit_depth=10),
    "4:1:1 8-bit": Layout("411"),
    "grey 12-bit": Layout("mono", bit_depth=12),
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
@pytest.mark.parametrize(
    "make_view",
    [
        lambda plane: embedded(plane, 3, 5, 11),  # a crop of a larger picture
        lambda plane: embedded(plane, 0, 0, 29, fill=255),  # a decoder's padded rows
        lambda plane: embedded(plane, 1, 2, 0, column_step=2),  # every other sample, as interleaved chroma
        lambda plane: numpy.asfortranarray(plane),  # columns in memory order
        lambda plane: plane[::-1, ::-1].copy()[::-1, ::-1],  # reversed axes
        lambda plane: numpy.frombuffer(b"\0" + plane.tobytes(), plane.dtype, offset=1).reshape(plane.shape)
        if plane.dtype == numpy.uint16
        else plane,  # words at odd addresses
    ],
    ids=["crop", "padded rows", "sample step", "Fortran order", "reversed", "unaligned words"],
)
def test_strided_views_give_the_bytes_of_copies(layout, make_view):
    frame = blocky_clip(layout, 45, 30, frames=1)[0]
    views = [make_view(plane) for plane in frame]
    expected = contiguous_result(frame, layout, **STRONG)
    result = zidizaz.filter(*views, **layout.filter_arguments(), **STRONG)
    assert_planes_equal([result] if layout.chroma == "mono" else result, [expected] if layout.chroma == "mono" else expected)
    # The views are read, never written.
    for view, plane in zip(views, frame):
        numpy.testing.assert_array_equal(view, plane)


def test_a_decoders_padded_planes():
    # PyAV's planes are wider than the picture: their line size is padded.
    frame = av.VideoFrame(101, 37, "yuv420p")
    source = blocky_clip(Layout("420"), 101, 37, frames=1)[0]
    views = [plane_view(frame, index) for index in range(3)]
    for view, plane in zip(views, source):
        view[...] = plane
    assert any(view.strides[0] > view.shape[1] for view in views)
    assert_planes_equal(zidizaz.filter(*views, **STRONG), contiguous_result(source, Layout("420"), **STRONG))


def test_out_receives_the_result_and_is_returned():
    layout = Layout("420")
    frame = blocky_clip(layout, 40, 24, frames=1)[0]
    expected = contiguous_result(frame, layout, **STRONG)
    # Into new arrays, into strided views of a larger picture and in place.
    fresh = [numpy.zeros_like(plane) for plane in frame]
    views = [embedded(numpy.zeros_like(plane), 2, 3, 7, fill=77) for plane in frame]
    in_place = [plane.copy() for plane in frame]
    for out in (fresh, tuple(views), in_place):
        result = zidizaz.filter(*(in_place if out is in_place else frame), out=out, **STRONG)
        assert all(got is wanted for got, wanted in zip(result, out))
        assert_planes_equal(out, expected)
    # Nothing beside the views was written.
    assert all((view.base[: 2].ravel() == 77).all() for view in views)

    grey = frame[0]
    out = numpy.zeros_like(grey)
    assert zidizaz.filter(grey, chroma="mono", out=out, **STRONG) is out
    numpy.testing.assert_array_equal(out, zidizaz.filter(grey, chroma="mono", **STRONG))


def test_out_may_overlap_the_planes_it_is_made_from():
    # y written over the u plane of a frame cut from one buffer: the
    # result is still the filter's.
    layout = Layout("444")
    y, u, v = blocky_clip(layout, 32, 16, frames=1)[0]
    buffer = numpy.concatenate([y, u, v])
    planes = (buffer[0:16], buffer[16:32], buffer[32:48])
    expected = zidizaz.filter(y, u, v, chroma="444", **STRONG)
    zidizaz.filter(*planes, chroma="444", out=(planes[1], planes[2], planes[0]), **STRONG)
    assert_planes_equal((planes[1], planes[2], planes[0]), expected)


BAD_OUT = {
    "a plane short": (lambda y, u, v: (y.copy(), u.copy()), TypeError, "tuple of 3 numpy arrays"),
    "one array for three planes": (lambda y, u, v: y.copy(), TypeError, "tuple of 3 numpy arrays"),
    "a list in place of an array": (lambda y, u, v: (y.copy(), u.tolist(), v.copy()), TypeError, "out[1] must be a numpy array"),
    "wrong dtype": (lambda y, u, v: (y.copy(), u.astype(numpy.uint16), v.copy()), TypeError, "out[1]: dtype uint16"),
    "wrong shape": (lambda y, u, v: (y.copy(), u.copy(), v[:, 1:].copy()), ValueError, "out[2] has shape"),
    "3-D": (lambda y, u, v: (y[:, :, None].copy(), u.copy(), v.copy()), ValueError, "out[0] has shape"),
    "read-only": (lambda y, u, v: (y.copy(), numpy.frombuffer(u.tobytes(), u.dtype).reshape(u.shape), v.copy()), ValueError, "out[1] is read-only"),
    "two planes in one": (lambda y, u, v: (y.copy(), *(2 * [u.copy()])), ValueError, "out[1] and out[2] share memory"),
}


@pytest.mark.parametrize("make_out, error, message", BAD_OUT.values(), ids=BAD_OUT.keys())
def test_out_is_checked(make_out, error, message):
    y, u, v = blocky_clip(Layout("420"), 16, 16, frames=1)[0]
    out = make_out(y, u, v)
    before = [numpy.array(plane, copy=True) for plane in out] if isinstance(out, tuple) else None
    with pytest.raises(error, match=message.replace("[", r"\[").replace("]", r"\]")):
        zidizaz.filter(y, u, v, out=out, **STRONG)
    if before is not None:
        # A refused call writes nothing.
        for plane, old in zip(out, before):
            numpy.testing.assert_array_equal(numpy.asarray(plane), old)


def test_views_the_library_can_walk_are_not_copied():
    layout = Layout("420")
    frame = blocky_clip(layout, 512, 256, frames=1)[0]
    crops = [embedded(plane, 3, 5, 11) for plane in frame]
    outs = tuple(embedded(numpy.zeros_like(plane), 1, 1, 9) for plane in frame)
    with zidizaz.Filter(max_width=512, max_height=256) as f:
        f.filter(*crops, out=outs)  # the first call takes what a call keeps
        luma_bytes = frame[0].nbytes
        assert numpy_bytes_allocated_by(lambda: f.filter(*crops, out=outs)) < luma_bytes // 8
        # The measure sees a copy where one is made: a transposed plane.
        transposed = [numpy.asfortranarray(plane) for plane in frame]
        assert numpy_bytes_allocated_by(lambda: f.filter(*transposed, out=outs)) >= luma_bytes


def test_out_is_checked_before_a_plane_is_copied():
    # Broadcast planes are copied for the library and out's Fortran-ordered y
    # is written through a stand-in, but only once out[1] has passed.
    side = 2048
    planes = [numpy.broadcast_to(numpy.uint8(0), (side, side))] * 3
    out = (numpy.asfortranarray(numpy.zeros((side, side), numpy.uint8)), planes[1], numpy.zeros((side, side), numpy.uint8))

    def refused():
        with pytest.raises(ValueError, match=r"out\[1\] is read-only"):
            zidizaz.filter(*planes, chroma="444", out=out)

    assert numpy_bytes_allocated_by(refused) < side * side // 8


def test_out_may_interleave_its_chroma_planes():
    # u and v of a frame written as NV12 keeps them: one buffer, samples apart.
    layout = Layout("420")
    frame = blocky_clip(layout, 40, 24, frames=1)[0]
    y = numpy.zeros_like(frame[0])
    uv = numpy.zeros((12, 40), numpy.uint8)
    zidizaz.filter(*frame, out=(y, uv[:, 0::2], uv[:, 1::2]), **STRONG)
    assert_planes_equal((y, uv[:, 0::2], uv[:, 1::2]), contiguous_result(frame, layout, **STRONG))
