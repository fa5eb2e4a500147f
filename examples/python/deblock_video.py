#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Deblocks a video file: decodes it with PyAV, filters every frame with
zidizaz, encodes it again and copies the sound as it is (or, where the
container cannot hold it, such as DV's PCM in .mp4, encodes it as AAC).

    deblock_video.py old.mp4 clean.mp4 --strength 120 --threshold 100
    deblock_video.py old.mkv clean.mkv --codec ffv1          # lossless
    deblock_video.py old.mp4 clean.mp4 --option crf=18       # an encoder option

The planes are handed to the filter as views of PyAV's frames, padded rows
and all, and the result is written straight into the frame that is encoded:
no frame is copied. The encoder is told what the zidizaz command tells it
of the film: the shape of its pixels (a 4:3 DVD's are 16:15), its field
order and its colour tags and range, which ffprobe reads. The output
container comes from OUT's extension; it is written beside OUT and renamed
over it once complete, so a failed run leaves no half-written file.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import av
import numpy

import zidizaz

PROGRAM = Path(sys.argv[0]).name

# PyAV's pixel formats the filter takes as they are: (chroma, bit depth).
# The words of the deeper ones are little-endian, as are the machine's.
FORMATS = {"yuv420p": ("420", 8), "yuv422p": ("422", 8), "yuv444p": ("444", 8), "gray": ("mono", 8)}
FULL_RANGE_FORMATS = {"yuvj420p": "yuv420p", "yuvj422p": "yuv422p", "yuvj444p": "yuv444p"}
# Formats it does not take and the nearest that it does, their chroma kept
# whole (NTSC DV's 4:1:1 on 4:2:2), as the command converts them.
NEAREST_FORMATS = {"yuv411p": "yuv422p", "yuvj411p": "yuvj422p", "yuv440p": "yuv444p", "yuvj440p": "yuvj444p"}
if sys.byteorder == "little":
    for bits in (9, 10, 12, 14, 16):
        FORMATS.update({f"yuv{chroma}p{bits}le": (chroma, bits) for chroma in ("420", "422", "444")})
        FORMATS[f"gray{bits}le"] = ("mono", bits)


# The field shown first in the field orders of interlaced pictures (named
# by the field coded first, as the command names them).
FIRST_FIELD = {"tt": "top", "tb": "top", "bb": "bottom", "bt": "bottom"}
# ffprobe's names of colour tags that the encoder's options spell otherwise.
OPTION_SPELLING = {("color_trc", "bt470m"): "gamma22", ("color_trc", "bt470bg"): "gamma28", ("colorspace", "gbr"): "rgb"}


class Failure(Exception):
    """A problem with the input or the options, reported in one line."""


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Deblock a video file with zidizaz: decode it, filter every frame, encode it again "
        "and copy the sound.",
        epilog="The settings mean what they mean for the zidizaz command (zidizaz --help).",
    )
    parser.add_argument("input", metavar="IN", help="the video file to deblock")
    parser.add_argument("output", metavar="OUT", help="the file to write; its extension names the container")

    def control(name, low, high, default, text):
        def value(text_value):
            try:
                number = int(text_value)
            except ValueError:
                raise argparse.ArgumentTypeError(f"{text_value!r} is no whole number") from None
            if not low <= number <= high:
                raise argparse.ArgumentTypeError(f"{number} is outside {low} to {high}")
            return number

        parser.add_argument(f"--{name}", type=value, default=default, metavar="N",
                            help=f"{text} ({low} to {high}, default {default})")

    control("strength", zidizaz.STRENGTH_MIN, zidizaz.STRENGTH_MAX, zidizaz.STRENGTH_DEFAULT,
            "how far the mean luma along a smoothing run may drift from the pixel")
    control("threshold", zidizaz.THRESHOLD_MIN, zidizaz.THRESHOLD_MAX, zidizaz.THRESHOLD_DEFAULT,
            "only pixels whose luma lies closer than N to the low-band picture are smoothed")
    control("mode", zidizaz.MODE_MIN, zidizaz.MODE_MAX, zidizaz.MODE_DEFAULT,
            "0 all eight directions, 1 only the diagonals, 2 only rows and columns")
    parser.add_argument("--high-band", action="store_true", help="output the high band instead")
    control("threads", 0, zidizaz.MAX_THREADS, 0, "filter on N threads, 0 for one per core")
    parser.add_argument("--isa", choices=zidizaz.isa_names(), default="best",
                        help="the instruction-set level (the same bytes at every level)")
    parser.add_argument("--range", choices=("auto", "limited", "full"), default="auto",
                        help="the sample range; auto: full for the yuvj formats, limited otherwise")
    parser.add_argument("--codec", help="the video encoder (default: libx264 where PyAV has it, else mpeg4)")
    parser.add_argument("--option", action="append", default=[], metavar="KEY=VALUE",
                        help="an option for the encoder, e.g. crf=18 or qp=0 (libx264, lossless); repeatable")
    arguments = parser.parse_args(argv)
    for option in arguments.option:
        if "=" not in option:
            parser.error(f"argument --option: {option!r} is not KEY=VALUE")
    return arguments


def planes_of(frame, dtype):
    """The planes of a PyAV frame as 2-D views of its buffers: rows of the
    plane's padded line size, cut to the picture's width."""
    views = []
    for plane in frame.planes:
        samples = numpy.frombuffer(plane, dtype)
        views.append(samples.reshape(plane.height, plane.line_size // samples.itemsize)[:, : plane.width])
    return views


def film_tags(path, stream_index):
    """The encoder options that carry the film's field order and colour tags,
    as the zidizaz command carries them: {"field_order": "tt", "color_range":
    "tv", "colorspace": "bt470bg", ...}. PyAV 10 (Debian 12's) reads none of
    them, so ffprobe does: the field order the stream states, else its first
    picture's (a DV film states none), and the first picture's colour tags,
    else the stream's. {} without ffprobe, with a notice."""
    tags = "color_range,color_space,color_primaries,color_transfer"
    try:
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-select_streams", str(stream_index), "-read_intervals", "%+#1", "-of", "json",
             "-show_entries", f"stream=field_order,{tags}:frame=interlaced_frame,top_field_first,{tags}", path],
            capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"{PROGRAM}: the field order and the colour tags are not carried: ffprobe failed ({error})",
              file=sys.stderr)
        return {}
    found = json.loads(probe.stdout)
    stream, first = (found.get("streams") or [{}])[0], (found.get("frames") or [{}])[0]
    options = {}
    order = stream.get("field_order", "unknown")
    if order == "unknown" and "interlaced_frame" in first:
        order = ("tt" if first["top_field_first"] else "bb") if first["interlaced_frame"] else "progressive"
    if order != "unknown":
        options["field_order"] = order
    for option, key in (("color_range", "color_range"), ("colorspace", "color_space"),
                        ("color_primaries", "color_primaries"), ("color_trc", "color_transfer")):
        value = first.get(key, "unknown")
        value = stream.get(key, "unknown") if value == "unknown" else value
        if value not in ("unknown", "unspecified", "reserved"):
            options[option] = OPTION_SPELLING.get((option, value), value)
    return options


def filter_format(video_format, wanted_range, tags):
    """(PyAV format name, chroma, bit depth, range) to filter a stream of this
    format in: its own where the filter takes it, else the nearest one that
    it does; full range for the yuvj formats and where the film says so."""
    name = NEAREST_FORMATS.get(video_format.name, video_format.name)
    plain = FULL_RANGE_FORMATS.get(name, name)
    if plain not in FORMATS:
        deep = max(component.bits for component in video_format.components) > 8 and sys.byteorder == "little"
        name = plain = ("yuv444p" if video_format.is_rgb else "yuv420p") + ("10le" if deep else "")
    chroma, bits = FORMATS[plain]
    if wanted_range == "auto":
        wanted_range = "full" if name in FULL_RANGE_FORMATS or tags.get("color_range") == "pc" else "limited"
    return name, chroma, bits, wanted_range


def encoded_format(codec, name):
    """The pixel format to encode frames of format `name` in: the same, or
    for an encoder without the yuvj formats their plain twin."""
    try:
        formats = av.Codec(codec, "w").video_formats
    except (ValueError, av.AVError) as error:
        raise Failure(f"--codec {codec}: {error}") from None
    if formats is None:
        raise Failure(f"--codec {codec}: not a video encoder")
    names = [video_format.name for video_format in formats]
    if name in names:
        return name
    plain = FULL_RANGE_FORMATS.get(name)
    if plain in names:
        print(f"{PROGRAM}: --codec {codec} takes no {name}: the full-range frames are encoded as {plain}",
              file=sys.stderr)
        return plain
    raise Failure(f"--codec {codec} does not encode {name} (it takes {', '.join(names)}); choose another encoder")


def open_encoder(output, codec, input_stream, pixel_format, tags, options):
    rate = input_stream.average_rate or input_stream.guessed_rate or 25
    stream = output.add_stream(codec, rate=rate)
    stream.width = input_stream.codec_context.width
    stream.height = input_stream.codec_context.height
    stream.pix_fmt = pixel_format
    stream.time_base = input_stream.time_base
    stream.codec_context.time_base = input_stream.time_base
    # The decoder's, from the first pictures: DV's says 4:3 where the AVI
    # header may say square.
    if input_stream.codec_context.sample_aspect_ratio:
        stream.codec_context.sample_aspect_ratio = input_stream.codec_context.sample_aspect_ratio
    # Interlaced pictures are coded as such, their fields kept apart; the
    # user's options come last and win.
    interlaced = {"flags": "+ildct+ilme"} if tags.get("field_order") in FIRST_FIELD else {}
    stream.options = {**tags, **interlaced, **options}
    return stream


def field_marker(field_order, width, height, pixel_format, time_base):
    """A filter graph that marks each frame with the film's field order, for
    an interlaced film (the encoder codes the fields in the order the frame
    says, and PyAV 10 cannot say it), else None."""
    if field_order not in FIRST_FIELD:
        return None
    graph = av.filter.Graph()
    source = graph.add_buffer(width=width, height=height, format=pixel_format, time_base=time_base)
    marker = graph.add("setfield", "tff" if FIRST_FIELD[field_order] == "top" else "bff")
    sink = graph.add("buffersink")
    source.link_to(marker)
    marker.link_to(sink)
    graph.configure()
    return graph


def open_sound(output, stream):
    """(output stream, whether it is encoded): the input's sound copied packet
    for packet, or where the container cannot hold it encoded as AAC."""
    try:
        return output.add_stream(template=stream), False
    except ValueError:  # PyAV's "'mp4' format does not support None codec"
        pass
    try:
        encoded = output.add_stream("aac", rate=stream.codec_context.sample_rate)
    except ValueError:
        raise Failure(f"a {output.format.name} file holds neither the {stream.codec_context.name} sound of the input "
                      "nor AAC; choose another container (.mkv holds both)") from None
    encoded.codec_context.layout = stream.codec_context.layout.name
    return encoded, True


def deblock(arguments, output_path):
    """Writes the deblocked video to output_path; returns (frames, audio
    packets copied, audio streams encoded)."""
    settings = {"strength": arguments.strength, "threshold": arguments.threshold, "mode": arguments.mode,
                "high_band": arguments.high_band}
    options = dict(option.split("=", 1) for option in arguments.option)
    codec = arguments.codec or ("libx264" if "libx264" in av.codecs_available else "mpeg4")
    frames = audio_packets = 0
    with av.open(arguments.input) as source:
        if not source.streams.video or source.streams.video[0].codec_context.format is None:
            raise Failure(f"{arguments.input}: no video stream")
        video_in = source.streams.video[0]
        video_in.thread_type = "AUTO"
        width, height = video_in.codec_context.width, video_in.codec_context.height
        tags = film_tags(arguments.input, video_in.index)
        name, chroma, bits, sample_range = filter_format(video_in.codec_context.format, arguments.range, tags)
        if name != video_in.codec_context.format.name:
            print(f"{PROGRAM}: {arguments.input}: pixel format {video_in.codec_context.format.name} is converted "
                  f"to {name}", file=sys.stderr)
        dtype = numpy.uint8 if bits == 8 else numpy.uint16
        encoded = encoded_format(codec, name)
        field_order = tags.get("field_order")
        if field_order in FIRST_FIELD:
            print(f"{PROGRAM}: warning: the video is interlaced ({FIRST_FIELD[field_order]} field first); its frames "
                  "are filtered as whole frames, both fields together", file=sys.stderr)

        with av.open(str(output_path), "w", format=output_format(arguments.output)) as output, \
                zidizaz.Filter(max_width=width, max_height=height, threads=arguments.threads,
                               isa=arguments.isa) as deblocker:
            # Every stream before the first packet, which writes the header.
            video_out = open_encoder(output, codec, video_in, encoded, tags, options)
            marker = field_marker(field_order, width, height, encoded, video_in.time_base)
            audio_out = {stream.index: open_sound(output, stream) for stream in source.streams.audio}
            for packet in source.demux(video_in, *source.streams.audio):
                if packet.stream.index in audio_out:
                    sound, encode = audio_out[packet.stream.index]
                    if encode:
                        for samples in packet.decode():
                            output.mux(sound.encode(samples))
                    elif packet.dts is not None:  # None: the demuxer's end-of-stream marker
                        packet.stream = sound
                        output.mux(packet)
                        audio_packets += 1
                    continue
                for frame in packet.decode():
                    if frame.format.name != name or frame.width != width or frame.height != height:
                        frame = frame.reformat(width=width, height=height, format=name)
                    # Filtered from the decoder's frame straight into the one encoded.
                    filtered = av.VideoFrame(width, height, encoded)
                    out = planes_of(filtered, dtype)
                    deblocker.filter(*planes_of(frame, dtype), chroma=chroma, bit_depth=bits, range=sample_range,
                                     out=out[0] if chroma == "mono" else out, **settings)
                    filtered.pts = frame.pts
                    filtered.time_base = frame.time_base
                    if marker:
                        marker.push(filtered)
                        filtered = marker.pull()
                    output.mux(video_out.encode(filtered))
                    frames += 1
            output.mux(video_out.encode(None))
            for sound, encode in audio_out.values():
                if encode:
                    output.mux(sound.encode(None))
    return frames, audio_packets, sum(encode for _, encode in audio_out.values())


def output_format(path):
    """The container PyAV would guess from the name, so that the unfinished
    file beside it can carry another name."""
    extension = Path(path).suffix.lower()
    if not extension:
        raise Failure(f"{path}: no extension to choose a container by (.mp4, .mkv, ...)")
    return {".mkv": "matroska", ".m4v": "mp4", ".ts": "mpegts", ".y4m": "yuv4mpegpipe"}.get(extension, extension[1:])


def main(argv=None):
    arguments = parse_arguments(argv)
    output = Path(arguments.output)
    try:
        if not Path(arguments.input).is_file():
            raise Failure(f"{arguments.input}: no such file")
        if output.exists() and output.resolve() == Path(arguments.input).resolve():
            raise Failure(f"{arguments.output}: is the input; name another output")
        descriptor, unfinished = tempfile.mkstemp(prefix=f".{output.name}.", suffix=".unfinished", dir=output.parent)
        os.close(descriptor)
        # The permissions a file newly made by open() would have.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(unfinished, 0o666 & ~umask)
        try:
            frames, audio_packets, encoded_sound = deblock(arguments, unfinished)
            os.replace(unfinished, output)
        finally:
            if os.path.exists(unfinished):
                os.unlink(unfinished)
    except Failure as failure:
        print(f"{PROGRAM}: {failure}", file=sys.stderr)
        return 1
    except (av.AVError, ValueError, TypeError) as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    sound = f", {encoded_sound} sound stream{'s' if encoded_sound > 1 else ''} encoded as AAC" if encoded_sound else ""
    print(f"{PROGRAM}: {frames} frames deblocked, {audio_packets} audio packets copied{sound} into {arguments.output}",
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
