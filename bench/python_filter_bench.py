#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The Python module's cost beside the library's own: filters the frame
planar_frame_bench filters (1920 x 1080 8-bit 4:2:0, the same made-up
picture) through zidizaz.Filter at 1, 4 and all threads, and a 16 x 16
frame for the cost of a call, and prints the milliseconds a frame.

    PYTHONPATH=build/native/python /usr/bin/python3 bench/python_filter_bench.py
    build/native/bench/planar_frame_bench            # the same frames, from C++
"""

import time

import numpy

import zidizaz


def bench_frame(width=1920, height=1080):
    # planar_frame_bench's picture: 128 + 60 sin(column / 37) + 3 ((i / 8) mod 7)
    # over the whole payload, the chroma planes following the luma.
    size = width * height + 2 * ((width + 1) // 2) * ((height + 1) // 2)
    index = numpy.arange(size)
    payload = (128 + 60 * numpy.sin((index % 1920) / 37.0) + ((index // 8) % 7) * 3).astype(numpy.uint8)
    luma = width * height
    chroma = ((height + 1) // 2, (width + 1) // 2)
    y = payload[:luma].reshape(height, width)
    u = payload[luma : luma + chroma[0] * chroma[1]].reshape(chroma)
    v = payload[luma + chroma[0] * chroma[1] :].reshape(chroma)
    return y, u, v


def milliseconds_a_frame(f, planes, out, seconds=2.0):
    f.filter(*planes, out=out)
    frames, start = 0, time.perf_counter()
    while time.perf_counter() - start < seconds:
        f.filter(*planes, out=out)
        frames += 1
    return (time.perf_counter() - start) / frames * 1000


def main():
    planes = bench_frame()
    out = tuple(numpy.empty_like(plane) for plane in planes)
    for threads in (1, 4, 0):
        with zidizaz.Filter(max_width=1920, max_height=1080, threads=threads) as f:
            print(f"1920x1080, {f.threads} threads: {milliseconds_a_frame(f, planes, out):.2f} ms a frame")
    small = bench_frame(16, 16)
    with zidizaz.Filter(max_width=16, max_height=16, threads=1) as f:
        print(f"16x16, 1 thread: {milliseconds_a_frame(f, small, tuple(map(numpy.empty_like, small))) * 1000:.1f} us a call")


if __name__ == "__main__":
    main()
