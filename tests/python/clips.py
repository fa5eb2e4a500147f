# SPDX-License-Identifier: BSD-2-Clause
"""Clips for the Python tests: made-up blocky frames, YUV4MPEG2 streams of
numpy planes and back, and the zidizaz command run over such a stream."""

import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import List, Sequence, Tuple

import numpy

SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "astronaut-blocky.m2v"

Frame = Tuple[numpy.ndarray, ...]  # (y,) for mono, else (y, u, v)


@dataclass(frozen=True)
class Layout:
    """A frame format as the module and a YUV4MPEG2 header name it."""

    chroma: str  # "420", "422", "411", "444", "mono"
    bit_depth: int = 8
    range: str = "limited"

    @property
    def dtype(self):
        return numpy.uint8 if self.bit_depth == 8 else numpy.uint16

    def plane_shapes(self, width: int, height: int) -> List[Tuple[int, int]]:
        if self.chroma == "mono":
            return [(height, width)]
        chroma_rows = (height + 1) // 2 if self.chroma == "420" else height
        chroma_columns = {"444": width, "411": (width + 3) // 4}.get(self.chroma, (width + 1) // 2)
        return [(height, width)] + [(chroma_rows, chroma_columns)] * 2

    def y4m_colourspace(self) -> str:
        if self.chroma == "mono":
            return "mono" if self.bit_depth == 8 else f"mono{self.bit_depth}"
        return self.chroma if self.bit_depth == 8 else f"{self.chroma}p{self.bit_depth}"

    def filter_arguments(self) -> dict:
        return {"chroma": self.chroma, "bit_depth": self.bit_depth, "range": self.range}


def blocky_plane(rng: numpy.random.Generator, shape: Tuple[int, int], bit_depth: int) -> numpy.ndarray:
    """A smooth picture cut into 8x8 blocks of slightly different levels, as
    a coarse quantiser leaves it, with a little noise and a few hard edges."""
    rows, columns = shape
    top = (1 << bit_depth) - 1
    y, x = numpy.mgrid[0:rows, 0:columns]
    picture = top * (0.3 + 0.4 * numpy.sin(x / 11.0) * numpy.cos(y / 7.0))
    steps = rng.normal(0, top / 60, ((rows + 7) // 8, (columns + 7) // 8))
    picture += numpy.repeat(numpy.repeat(steps, 8, axis=0), 8, axis=1)[:rows, :columns]
    picture += rng.normal(0, top / 400, shape)
    picture[:, columns // 3 : columns // 3 + 2] = top * 0.9
    dtype = numpy.uint8 if bit_depth == 8 else numpy.uint16
    return numpy.clip(numpy.rint(picture), 0, top).astype(dtype)


def blocky_clip(layout: Layout, width: int, height: int, frames: int, seed: int = 1) -> List[Frame]:
    rng = numpy.random.default_rng(seed)
    return [
        tuple(blocky_plane(rng, shape, layout.bit_depth) for shape in layout.plane_shapes(width, height))
        for _ in range(frames)
    ]


def y4m_stream(layout: Layout, frames: Sequence[Frame]) -> bytes:
    height, width = frames[0][0].shape
    header = f"YUV4MPEG2 W{width} H{height} F25:1 Ip A1:1 C{layout.y4m_colourspace()}"
    if layout.range == "full":
        header += " XCOLORRANGE=FULL"
    parts = [header.encode() + b"\n"]
    for frame in frames:
        parts.append(b"FRAME\n")
        # Samples above 8 bits are little-endian words in the stream.
        parts.extend(numpy.ascontiguousarray(plane, dtype=plane.dtype.newbyteorder("<")).tobytes() for plane in frame)
    return b"".join(parts)


def y4m_frames(layout: Layout, stream: bytes) -> List[Frame]:
    header, _, body = stream.partition(b"\n")
    fields = {field[:1]: field[1:] for field in header.split()[1:]}
    width, height = int(fields[b"W"]), int(fields[b"H"])
    shapes = layout.plane_shapes(width, height)
    word = numpy.dtype(layout.dtype).newbyteorder("<")
    frames = []
    while body:
        frame_header, _, body = body.partition(b"\n")
        assert frame_header.startswith(b"FRAME"), frame_header[:20]
        planes = []
        for rows, columns in shapes:
            size = rows * columns * word.itemsize
            planes.append(numpy.frombuffer(body[:size], word).reshape(rows, columns).astype(layout.dtype))
            body = body[size:]
        frames.append(tuple(planes))
    return frames


def command_filtered(
    command: Path, layout: Layout, frames: Sequence[Frame], settings: dict, isa: str = "best"
) -> List[Frame]:
    """What the zidizaz command makes of the frames with these settings (the
    module's keyword arguments), at the instruction-set level `isa`."""
    options = ["--isa", isa]
    for name in ("strength", "threshold", "mode"):
        if name in settings:
            options += [f"--{name}", str(settings[name])]
    if settings.get("high_band"):
        options.append("--high-band")
    run = subprocess.run(
        [str(command), "-q", *options], input=y4m_stream(layout, frames), capture_output=True, timeout=120
    )
    assert run.returncode == 0, run.stderr.decode(errors="replace")
    return y4m_frames(layout, run.stdout)


def decoded_frames(path: Path) -> List[Frame]:
    """The video frames of a file as PyAV decodes them, copied out of the
    decoder's padded planes."""
    import av

    with av.open(str(path)) as container:
        return [
            tuple(plane_view(frame, index).copy() for index in range(len(frame.planes)))
            for frame in container.decode(video=0)
        ]


def plane_view(frame, index: int) -> numpy.ndarray:
    """Plane `index` of a PyAV frame as a strided view of its padded buffer."""
    plane = frame.planes[index]
    dtype = numpy.uint8 if frame.format.components[0].bits <= 8 else numpy.uint16
    samples = numpy.frombuffer(plane, dtype)
    return samples.reshape(plane.height, plane.line_size // samples.itemsize)[:, : plane.width]
