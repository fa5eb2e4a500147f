// SPDX-License-Identifier: BSD-2-Clause
// A part of a film filtered on one machine of many: the frames of a range
// must be byte for byte those frames of the film decoded from its start,
// wherever the range starts (the first frame, a keyframe, the frame after
// one) and ends (a single last frame, the end), from a file and from a
// pipe; the packets of sound must lie in the range's span, and the ranges
// of a film split into parts must carry every packet of it once.

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "cli/base/cli_error.h"
#include "cli/io/input_file.h"
#include "cli/media/film_index.h"
#include "cli/media/film_range.h"
#include "cli/media/media_reader.h"
#include "command_runner.h"

namespace zidizaz::cli {
namespace {

using testing::CommandResult;
using testing::ScratchDirectory;

struct Film {
    const char* name;
    const char* make;  // ffmpeg's options for it
};

const Film kFilms[] = {
    {"mpeg2-ac3.mkv", "-c:v mpeg2video -q:v 12 -g 10 -bf 2 -c:a ac3"},
    // Open groups of pictures: the B-frames after each keyframe but the
    // first are shown before it and refer to the group before.
    {"mpeg2-open.ts", "-c:v mpeg2video -q:v 12 -g 12 -bf 2 -flags -cgop -c:a mp2"},
    {"h264-aac.mp4", "-c:v libx264 -preset veryfast -g 10 -bf 3 -c:a aac"},
};
constexpr std::int64_t kFrames = 50;

// A packet of sound as the whole film's read gives it.
struct SoundPacket {
    int stream;
    std::int64_t pts;
    std::string bytes;
    bool operator<(const SoundPacket& other) const {
        return std::tie(stream, pts, bytes) < std::tie(other.stream, other.pts, other.bytes);
    }
    bool operator==(const SoundPacket& other) const {
        return std::tie(stream, pts, bytes) == std::tie(other.stream, other.pts, other.bytes);
    }
};

std::string pictureBytes(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    av_image_copy_to_buffer(reinterpret_cast<std::uint8_t*>(bytes.data()), size, frame.data, frame.linesize, format,
                            frame.width, frame.height, 1);
    return bytes;
}

SoundPacket soundOf(const AVPacket& packet) {
    return {packet.stream_index, packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts,
            std::string(reinterpret_cast<const char*>(packet.data), static_cast<std::size_t>(packet.size))};
}

// The film decoded from its start, as the filter command reads it.
struct WholeFilm {
    std::vector<std::string> pictures;
    std::vector<std::int64_t> pts;
    std::vector<SoundPacket> sound;
    std::vector<AVRational> timeBases;
    int videoStream = 0;
    std::vector<std::int64_t> keyframes;
};

WholeFilm readWhole(const std::string& path) {
    WholeFilm whole;
    InputFile file(path);
    MediaReader reader(descriptorBytes(file.fd()), file.name(), MediaReaderOptions{});
    libav::FramePtr frame = libav::allocateFrame();
    libav::PacketPtr packet = libav::allocatePacket();
    for (MediaReader::Item item; (item = reader.next(*frame, *packet)) != MediaReader::Item::kEnd;) {
        if (item == MediaReader::Item::kFrame) {
            whole.pictures.push_back(pictureBytes(*frame));
            whole.pts.push_back(frame->pts);
        } else {
            whole.sound.push_back(soundOf(*packet));
            av_packet_unref(packet.get());
        }
    }
    for (unsigned i = 0; i < reader.container().nb_streams; ++i) whole.timeBases.push_back(reader.container().streams[i]->time_base);
    whole.videoStream = reader.videoStreamIndex();
    InputFile again(path);
    MediaReader lister(descriptorBytes(again.fd()), again.name(), MediaReaderOptions{});
    const FilmIndex index(lister.indexVideoPackets(), whole.pts.front());
    EXPECT_TRUE(index.listed()) << path;
    EXPECT_EQ(index.frames(), kFrames) << path;
    whole.keyframes = index.keyframes();
    return whole;
}

struct RangeRead {
    std::vector<std::int64_t> indices;
    std::vector<std::string> pictures;
    std::vector<SoundPacket> sound;
    std::string refusal;
    std::int64_t decoded = 0;
};

// Reads `range` of the film at `path`, through a pipe where asked.
RangeRead readRange(const ScratchDirectory& dir, const std::string& name, const FrameRange& range, bool piped) {
    RangeRead read;
    std::string path = dir.file(name);
    std::thread writer;
    if (piped) {
        // A range that ends before the film closes the pipe before its end.
        ::signal(SIGPIPE, SIG_IGN);
        const std::string fifo = dir.file("pipe-" + name);
        ::unlink(fifo.c_str());
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        writer = std::thread([fifo, bytes = testing::readFile(path)] {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t wrote = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (wrote <= 0) break;
                at += static_cast<std::size_t>(wrote);
            }
            ::close(fd);
        });
        path = fifo;
    }
    try {
        InputFile file(path);
        FilmRangeReader reader(file, range, {}, MediaReaderOptions{});
        libav::FramePtr frame = libav::allocateFrame();
        libav::PacketPtr packet = libav::allocatePacket();
        for (MediaReader::Item item; (item = reader.next(*frame, *packet)) != MediaReader::Item::kEnd;) {
            if (item == MediaReader::Item::kFrame) {
                read.indices.push_back(reader.frameIndex());
                read.pictures.push_back(pictureBytes(*frame));
            } else {
                read.sound.push_back(soundOf(*packet));
            }
        }
        read.decoded = reader.picturesDecoded();
    } catch (const CliError& error) {
        read.refusal = error.what();
    }
    if (writer.joinable()) writer.join();
    return read;
}

TEST(FilmRangeTest, TheFramesOfARangeAreThoseOfTheWholeFilmDecodedFromItsStart) {
    ScratchDirectory dir;
    for (const Film& film : kFilms) {
        const CommandResult made = testing::runShell(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine -t 2 " + std::string(film.make) +
                " " + film.name,
            dir.path());
        ASSERT_EQ(made.status, 0) << film.name << ": " << made.stderrText;
        const WholeFilm whole = readWhole(dir.file(film.name));
        ASSERT_EQ(static_cast<std::int64_t>(whole.pictures.size()), kFrames) << film.name;
        ASSERT_GE(whole.keyframes.size(), 3u) << film.name;
        const std::int64_t key = whole.keyframes[2];
        const std::vector<FrameRange> ranges = {
            {0, 9},                  // from the first frame
            {key, key + 7},          // from a keyframe
            {key + 1, key + 4},      // from the frame after one
            {kFrames - 1, kFrames - 1},  // the last frame alone
            {key + 3, std::nullopt},     // to the end
            {0, std::nullopt},           // the whole film
        };
        const std::string pipeable = film.name;
        for (const bool piped : {false, true}) {
            // An MP4 file keeps its index at its end, out of a pipe's reach.
            if (piped && pipeable.find(".mp4") != std::string::npos) continue;
            for (const FrameRange& range : ranges) {
                const std::string where = std::string(film.name) + (piped ? " piped" : "") + ", --range " + range.text();
                const RangeRead read = readRange(dir, film.name, range, piped);
                ASSERT_EQ(read.refusal, "") << where;
                const std::int64_t last = range.last.value_or(kFrames - 1);
                std::vector<std::int64_t> expected;
                for (std::int64_t frame = range.first; frame <= last; ++frame) expected.push_back(frame);
                EXPECT_EQ(read.indices, expected) << where;
                for (std::size_t i = 0; i < read.pictures.size() && i < expected.size(); ++i) {
                    EXPECT_TRUE(read.pictures[i] == whole.pictures[static_cast<std::size_t>(expected[i])])
                        << where << ", frame " << expected[i];
                }
                // From a file, decoded from the keyframe before FIRST: its
                // first picture once to see where the frames begin, then
                // the frames from the keyframe on, with those of an open
                // group shown before the keyframe.
                const std::int64_t keyframe =
                    *(std::upper_bound(whole.keyframes.begin(), whole.keyframes.end(), range.first) - 1);
                if (!piped) EXPECT_LE(read.decoded, 1 + last - keyframe + 1 + 2) << where;
                // Every span of a frame or more holds the start of a packet
                // of sound (of 21 to 32 ms here).
                EXPECT_FALSE(read.sound.empty()) << where;
                // In the span: from frame FIRST's time (the start for 0) to
                // the next frame's after LAST (the end for the last).
                const AVRational videoBase = whole.timeBases[static_cast<std::size_t>(whole.videoStream)];
                for (const SoundPacket& sound : read.sound) {
                    const AVRational base = whole.timeBases[static_cast<std::size_t>(sound.stream)];
                    if (range.first > 0) {
                        EXPECT_GE(av_compare_ts(sound.pts, base, whole.pts[static_cast<std::size_t>(range.first)], videoBase), 0)
                            << where << ", a packet at " << sound.pts;
                    }
                    if (last + 1 < kFrames) {
                        EXPECT_LT(av_compare_ts(sound.pts, base, whole.pts[static_cast<std::size_t>(last + 1)], videoBase), 0)
                            << where << ", a packet at " << sound.pts;
                    }
                }
                if (range.first == 0 && !range.last) EXPECT_TRUE(read.sound == whole.sound) << where;
            }
            // Split in three at keyframes, the parts carry every packet once.
            std::vector<SoundPacket> parts;
            for (const FrameRange& part : {FrameRange{0, whole.keyframes[1] - 1},
                                           FrameRange{whole.keyframes[1], whole.keyframes[3] - 1},
                                           FrameRange{whole.keyframes[3], std::nullopt}}) {
                const RangeRead read = readRange(dir, film.name, part, piped);
                EXPECT_EQ(read.refusal, "") << film.name << ", --range " << part.text();
                parts.insert(parts.end(), read.sound.begin(), read.sound.end());
            }
            std::vector<SoundPacket> all = whole.sound;
            std::sort(all.begin(), all.end());
            std::sort(parts.begin(), parts.end());
            EXPECT_EQ(parts.size(), all.size()) << film.name << (piped ? " piped" : "");
            EXPECT_TRUE(parts == all) << film.name << (piped ? " piped" : "");
            // Beyond the end: refused naming the film's length, from a file
            // at once, from a pipe once its end is met.
            for (const FrameRange& beyond : {FrameRange{kFrames, std::nullopt}, FrameRange{40, kFrames + 10}}) {
                const RangeRead read = readRange(dir, film.name, beyond, piped);
                EXPECT_EQ(read.refusal, "--range " + beyond.text() + ": '" +
                                            dir.file(piped ? "pipe-" + pipeable : pipeable) + "' has 50 frames (0 to 49)")
                    << film.name;
                if (!piped) EXPECT_TRUE(read.indices.empty()) << film.name;
            }
        }
    }
}

// A damaged film: the frames of a range still come numbered one after the
// other from FIRST, what the decoder met is reported as the whole film's
// read reports it, and a stop asked for ends the range without an error.
TEST(FilmRangeTest, ADamagedFilmsRangeComesWholeWithItsDamageReportedAndAStopEndsIt) {
    ScratchDirectory dir;
    const CommandResult made = testing::runShell(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -t 4 -c:v libx264 -preset ultrafast -g 10 -bf 3 "
        "whole.mkv && ffmpeg -v error -y -i whole.mkv -c copy -bsf:v noise=amount=200 damaged.mkv",
        dir.path());
    ASSERT_EQ(made.status, 0) << made.stderrText;
    InputFile wholeFile(dir.file("damaged.mkv"));
    MediaReader whole(descriptorBytes(wholeFile.fd()), wholeFile.name(), MediaReaderOptions{});
    libav::FramePtr frame = libav::allocateFrame();
    libav::PacketPtr packet = libav::allocatePacket();
    std::int64_t frames = 0;
    for (MediaReader::Item item; (item = whole.next(*frame, *packet)) != MediaReader::Item::kEnd;) {
        if (item == MediaReader::Item::kFrame) ++frames;
    }
    ASSERT_GT(whole.damagedFrames(), 0);
    ASSERT_GT(frames, 40);
    // (Where the decoder refused packets, the list of the film's packets
    // has more frames than its decoding from the start counts: the range to
    // the end from the first frame, counted, ends where that count does.)
    for (const FrameRange& range : {FrameRange{0, std::nullopt}, FrameRange{10, 29}, FrameRange{60, 64}}) {
        InputFile file(dir.file("damaged.mkv"));
        FilmRangeReader reader(file, range, {}, MediaReaderOptions{});
        std::vector<std::int64_t> indices;
        std::size_t reports = 0;
        for (MediaReader::Item item; (item = reader.next(*frame, *packet)) != MediaReader::Item::kEnd;) {
            if (item == MediaReader::Item::kFrame) indices.push_back(reader.frameIndex());
            reports += reader.takeDamageReports().size();
        }
        std::vector<std::int64_t> expected;
        for (std::int64_t index = range.first; index <= range.last.value_or(frames - 1); ++index) expected.push_back(index);
        EXPECT_EQ(indices, expected) << range.text();
        if (range.first == 0) EXPECT_GT(reports, 0u) << range.text();
    }
    InputFile file(dir.file("whole.mkv"));
    FilmRangeReader stopped(file, FrameRange{12, std::nullopt}, {}, MediaReaderOptions{});
    stopped.requestStop();
    std::int64_t given = 0;
    for (MediaReader::Item item; (item = stopped.next(*frame, *packet)) != MediaReader::Item::kEnd;) {
        if (item == MediaReader::Item::kFrame) ++given;
    }
    EXPECT_TRUE(stopped.stopped());
    EXPECT_LT(given, 100 - 12);
}

}  // namespace
}  // namespace zidizaz::cli
