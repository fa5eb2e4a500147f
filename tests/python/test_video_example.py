# SPDX-License-Identifier: BSD-2-Clause
"""examples/python/deblock_video.py on made-up video files with sound: its
frames are the command's for the same decoded frames, its sound packets
the input's."""

import os
import subprocess
import sys
from pathlib import Path

import av
import numpy
import pytest

import zidizaz
from clips import Layout, blocky_clip, command_filtered, decoded_frames, plane_view

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "python" / "deblock_video.py"

# (file name, PyAV pixel format, layout, video encoder and its options)
CLIPS = {
    "mp4, 4:2:0 8-bit, H.264 and AAC": ("in.mp4", "yuv420p", Layout("420"), "libx264", {"qp": "34"}),
    "mkv, 4:2:2 10-bit, FFV1 and AAC": ("in.mkv", "yuv422p10le", Layout("422", bit_depth=10), "ffv1", {}),
}


def write_clip(path: Path, pixel_format: str, layout: Layout, codec: str, options: dict, frames: int = 12):
    """A short video of blocky frames with a second of a tone beside it."""
    width, height = 96, 64
    with av.open(str(path), "w") as output:
        video = output.add_stream(codec, rate=25)
        video.width, video.height, video.pix_fmt, video.options = width, height, pixel_format, options
        audio = output.add_stream("aac", rate=48000)
        for number, planes in enumerate(blocky_clip(layout, width, height, frames, seed=3)):
            frame = av.VideoFrame(width, height, pixel_format)
            for index, plane in enumerate(planes):
                plane_view(frame, index)[...] = plane
            frame.pts = number
            output.mux(video.encode(frame))
        output.mux(video.encode(None))
        tone = (0.3 * numpy.sin(2 * numpy.pi * 440 * numpy.arange(48000) / 48000)).astype(numpy.float32)
        for start in range(0, tone.size, 1024):
            samples = av.AudioFrame.from_ndarray(tone[None, start : start + 1024].copy(), format="fltp", layout="mono")
            samples.sample_rate, samples.pts = 48000, start
            output.mux(audio.encode(samples))
        output.mux(audio.encode(None))


def audio_packets(path: Path):
    with av.open(str(path)) as container:
        return [bytes(packet) for packet in container.demux(audio=0) if packet.size]


def run_example(*arguments, cwd):
    # The example imports the zidizaz the tests import.
    package_parent = str(Path(zidizaz.__file__).resolve().parents[1])
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [package_parent, os.environ.get("PYTHONPATH")])))
    return subprocess.run([sys.executable, str(EXAMPLE), *map(str, arguments)], capture_output=True, text=True,
                          timeout=300, cwd=cwd, env=environment)


@pytest.mark.parametrize("name, pixel_format, layout, codec, options", CLIPS.values(), ids=CLIPS.keys())
def test_the_example_deblocks_and_keeps_the_sound(command, tmp_path, name, pixel_format, layout, codec, options):
    source = tmp_path / name
    write_clip(source, pixel_format, layout, codec, options)
    settings = {"strength": 150, "threshold": 120, "mode": 1}
    # Lossless output, so that the decoded output is what the filter wrote.
    output = tmp_path / ("out" + source.suffix)
    run = run_example(source, output, "--strength", 150, "--threshold", 120, "--mode", 1,
                      *(("--option", "qp=0") if codec == "libx264" else ("--codec", "ffv1")), cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert "12 frames deblocked" in run.stderr

    decoded = decoded_frames(source)
    expected = command_filtered(command, layout, decoded, settings)
    result = decoded_frames(output)
    assert len(result) == len(expected) == 12
    for number, (got, wanted) in enumerate(zip(result, expected)):
        for plane, (a, b) in enumerate(zip(got, wanted)):
            assert numpy.array_equal(a, b), f"frame {number} plane {plane}"
    assert any(not numpy.array_equal(a[0], b[0]) for a, b in zip(result, decoded))

    packets = audio_packets(source)
    assert packets and audio_packets(output) == packets
    assert sorted(path.name for path in tmp_path.iterdir()) == sorted([name, output.name])


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["missing.mp4", "out.mp4"], "missing.mp4: no such file"),
        (["in.mp4", "out.mp4", "--codec", "no-such-codec"], "--codec no-such-codec"),
        (["in.mp4", "out.mp4", "--strength", "300"], "300 is outside -1 to 200"),
        (["in.mp4", "in.mp4"], "is the input"),
    ],
)
def test_the_example_refuses_and_leaves_nothing_behind(tmp_path, arguments, message):
    write_clip(tmp_path / "in.mp4", "yuv420p", Layout("420"), "libx264", {}, frames=2)
    before = sorted(path.name for path in tmp_path.iterdir())
    run = run_example(*arguments, cwd=tmp_path)
    assert run.returncode != 0 and message in run.stderr, run.stderr
    assert sorted(path.name for path in tmp_path.iterdir()) == before
