# SPDX-License-Identifier: BSD-2-Clause
"""The zidizaz deblocking filter on numpy planes.

Every 16x16 macroblock of a frame makes a DCT round trip that keeps only the
lowest frequencies; a pixel whose luma lies close to that low-band picture is
replaced by an eight-direction, adaptive-length, weighted average. Results are
exact: the same bytes as the ``zidizaz`` command, on every machine, at every
instruction-set level and for any number of threads.

    import zidizaz
    with zidizaz.Filter(max_width=1920, max_height=1080) as f:
        for y, u, v in frames:                     # uint8 planes of 4:2:0 frames
            y, u, v = f.filter(y, u, v, strength=80, threshold=60)

``zidizaz.filter()`` does the same for a few frames without keeping a Filter.
Planes are 2-D arrays of uint8 (8 bits) or uint16 (9 to 16 bits); strided
views such as crops and a decoder's padded planes are read where they lie.
"""

from ._zidizaz import (
    DEFAULT_MAX_HEIGHT,
    DEFAULT_MAX_WIDTH,
    MAX_BIT_DEPTH,
    MAX_FRAME_SIDE,
    MAX_THREADS,
    MIN_BIT_DEPTH,
    MODE_DEFAULT,
    MODE_MAX,
    MODE_MIN,
    STRENGTH_DEFAULT,
    STRENGTH_MAX,
    STRENGTH_MIN,
    THRESHOLD_DEFAULT,
    THRESHOLD_MAX,
    THRESHOLD_MIN,
    Filter,
    __version__,
    best_isa,
    filter,
    isa_names,
)

__all__ = [
    "DEFAULT_MAX_HEIGHT",
    "DEFAULT_MAX_WIDTH",
    "MAX_BIT_DEPTH",
    "MAX_FRAME_SIDE",
    "MAX_THREADS",
    "MIN_BIT_DEPTH",
    "MODE_DEFAULT",
    "MODE_MAX",
    "MODE_MIN",
    "STRENGTH_DEFAULT",
    "STRENGTH_MAX",
    "STRENGTH_MIN",
    "THRESHOLD_DEFAULT",
    "THRESHOLD_MAX",
    "THRESHOLD_MIN",
    "Filter",
    "__version__",
    "best_isa",
    "filter",
    "isa_names",
]
