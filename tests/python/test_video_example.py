# SPDX-License-Identifier: BSD-2-Clause
"""examples/python/deblock_video.py on made-up video files with sound: its
frames are the command's for the same decoded frames, its sound packets
the input's; and on old films (a 4:3 DVD, NTSC DV with PCM sound) it keeps
what the command keeps: the shape of the pixels, the field order and the
colour tags, with DV's sound encoded where the container cannot hold it."""

import json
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
    # Filtered in full range, as the command filters a film tagged so (an
    # H.264 decoder would say yuvj420p instead, which tells by its name).
    "mkv, 4:2:0 8-bit tagged full range, FFV1 and AAC":
        ("in.mkv", "yuv420p", Layout("420", range="full"), "ffv1", {"color_range": "pc"}),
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


def run_example(*arguments, cwd, path=None):
    # The example imports the zidizaz the tests import.
    package_parent = str(Path(zidizaz.__file__).resolve().parents[1])
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [package_parent, os.environ.get("PYTHONPATH")])))
    if path is not None:
        environment["PATH"] = path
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
    assert probe(output)["streams"][0].get("color_range", "unknown") == probe(source)["streams"][0].get("color_range", "unknown")


def probe(path: Path, first_frames: int = 0):
    """ffprobe's view of the video stream of a file (and of its first frames)."""
    entries = "stream=codec_name,pix_fmt,sample_aspect_ratio,field_order,color_range,color_space,color_primaries," \
              "color_transfer:frame=interlaced_frame,top_field_first"
    run = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-read_intervals", f"%+#{first_frames}",
                          "-show_entries", entries, "-of", "json", str(path)], capture_output=True, text=True, check=True)
    return json.loads(run.stdout)


def sound_of(path: Path):
    run = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_name,duration",
                          "-of", "json", str(path)], capture_output=True, text=True, check=True)
    return json.loads(run.stdout)["streams"]


# (file, ffmpeg's options for it, the output, what its video stream must say
# besides what the command's output says, the sound the output carries)
OLD_FILMS = {
    "4:3 DVD: MPEG-2, 16:15, top field first, bt470bg, limited, AC-3 sound into .mp4": (
        "dvd.mpg",
        ["-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.4",
         "-vf", "setfield=tff,setsar=16/15", "-flags", "+ildct+ilme", "-top", "1", "-c:v", "mpeg2video", "-q:v", "12",
         "-color_primaries", "bt470bg", "-color_trc", "gamma28", "-colorspace", "bt470bg", "-color_range", "tv",
         "-c:a", "ac3"],
        "out.mp4",
        {"sample_aspect_ratio": "16:15", "color_range": "tv", "color_space": "bt470bg", "color_primaries": "bt470bg",
         "color_transfer": "bt470bg", "pix_fmt": "yuv420p"},
        "ac3",
    ),
    "NTSC DV .avi: 720x480 4:1:1, bottom field first, PCM sound into .mp4": (
        "dv.avi",
        ["-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001", "-f", "lavfi", "-i", "sine=sample_rate=48000",
         "-t", "0.4", "-pix_fmt", "yuv411p", "-c:v", "dvvideo", "-c:a", "pcm_s16le"],
        "out.mp4",
        {"pix_fmt": "yuv422p"},
        "aac",
    ),
}


@pytest.mark.parametrize("name, make, output_name, stated, sound", OLD_FILMS.values(), ids=OLD_FILMS.keys())
def test_the_example_keeps_what_the_command_keeps_of_an_old_film(command, tmp_path, name, make, output_name, stated,
                                                                  sound):
    source = tmp_path / name
    subprocess.run(["ffmpeg", "-v", "error", "-y", *make, str(source)], check=True, timeout=120)
    output = tmp_path / output_name
    run = run_example(source, output, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    # The command's output in a container that keeps every tag (and holds PCM).
    run_command = subprocess.run([str(command), "-q", str(source), "-o", str(tmp_path / "command.mkv")],
                                 capture_output=True, text=True, timeout=300)
    assert run_command.returncode == 0, run_command.stderr

    wanted, got = probe(tmp_path / "command.mkv", 2), probe(output, 2)
    keys = ("pix_fmt", "sample_aspect_ratio", "color_range", "color_space", "color_primaries", "color_transfer")
    assert {key: got["streams"][0].get(key) for key in keys} == {key: wanted["streams"][0].get(key) for key in keys}
    assert {key: got["streams"][0].get(key) for key in stated} == stated
    # The fields as the pictures are coded (an .mp4 keeps no field order of
    # its own), and the command's warning.
    assert [(frame["interlaced_frame"], frame["top_field_first"]) for frame in got["frames"]] == \
           [(frame["interlaced_frame"], frame["top_field_first"]) for frame in wanted["frames"]]
    assert wanted["frames"][0]["interlaced_frame"] == 1
    order = "top" if wanted["frames"][0]["top_field_first"] else "bottom"
    assert f"warning: the video is interlaced ({order} field first); its frames are filtered as whole frames" in run.stderr
    assert f"warning: the video is interlaced ({order} field first)" in run_command.stderr

    # The sound: copied where the container holds it, else encoded, as long
    # as the film.
    [kept] = sound_of(output)
    assert kept["codec_name"] == sound
    if sound == sound_of(source)[0]["codec_name"]:
        assert audio_packets(output) == audio_packets(source)
    else:
        assert abs(float(kept["duration"]) - 0.4) < 0.05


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


def test_without_ffprobe_the_example_says_so_and_writes_the_film(tmp_path):
    write_clip(tmp_path / "in.mp4", "yuv420p", Layout("420"), "libx264", {}, frames=2)
    run = run_example("in.mp4", "out.mp4", cwd=tmp_path, path=str(tmp_path / "nothing"))
    assert run.returncode == 0, run.stderr
    assert "the field order and the colour tags are not carried: ffprobe failed" in run.stderr
    assert "2 frames deblocked" in run.stderr and (tmp_path / "out.mp4").stat().st_size > 0
