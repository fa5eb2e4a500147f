// SPDX-License-Identifier: BSD-2-Clause
// The streams of old films besides their video: a DVD's VOB (navigation
// packets, AC-3 and LPCM sound), a camcorder's DV and a capture card's MJPEG
// in AVI (PCM sound) and a Matroska film with two sound tracks, subtitles
// and a font, made by ffmpeg, each written into .mkv, .mp4, .ts, .m2ts and
// .webm with one command and no option: what is copied as it was, what is
// encoded anew (its codec, where it starts and how long it lasts against
// the source's, its timestamps rising), what is left out with which notice,
// and the frames still byte for byte those of the YUV4MPEG2 pipe. Then what
// --streams, --audio-codec and --audio-bitrate choose, and refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/io/input_file.h"
#include "cli/media/media_clip.h"
#include "command_fixture.h"
#include "test_streams.h"
#include "tests/support/suite_setup.h"

namespace zidizaz::cli::testing {
namespace {

struct Film {
    const char* name;
    const char* make;  // ffmpeg's arguments after the sources (a test picture and a tone)
};

const Film kFilms[] = {
    // 0 navigation packets, 1 MPEG-2 video, 2 AC-3, 3 LPCM.
    {"dvd.vob", "-f lavfi -i sine=frequency=440:sample_rate=48000 -map 0:v -map 1:a -map 1:a -t 1 -ac 2 "
                "-target pal-dvd -s 352x288 -c:a:1 pcm_dvd"},
    // 0 DV video, 1 PCM, stereo at 48 kHz (and a timecode among the tags).
    {"dv.avi", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -ac 2 -target pal-dv"},
    // 0 MJPEG, full range 4:2:2, 1 PCM, mono at 44.1 kHz.
    {"mjpeg.avi", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -s 320x240 -c:v mjpeg -q:v 8 "
                  "-pix_fmt yuvj422p -c:a pcm_s16le -ac 1"},
    // 0 H.264, 1 AAC (English), 2 AC-3 at 44.1 kHz (German), 3 ASS subtitles, 4 a font.
    {"tracks.mkv", "-f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=44100 "
                   "-i subs.srt -map 0:v -map 1:a -map 2:a -map 3:s -t 1 -s 176x144 -c:v libx264 -preset ultrafast "
                   "-crf 40 -c:a:0 aac -c:a:1 ac3 -c:s ass -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger "
                   "-attach font.ttf -metadata:s:t:0 mimetype=application/x-truetype-font"},
};

enum class Fate { kFiltered, kCopied, kEncoded };

// A stream of the output: the input stream it comes from, what became of it,
// its codec, and for sound encoded anew its sample rate and channels.
struct Kept {
    int source;
    Fate fate;
    const char* codec;
    int sampleRate = 0;
    int channels = 0;
};

struct Row {
    const char* film;
    const char* extension;
    std::vector<Kept> kept;
    std::vector<const char*> notices;  // every line on the streams the run says, without "zidizaz: "
};

constexpr const char* kNavigation =
    "the data stream 0 (dvd_nav_packet) is left out: DVD navigation packets point into the disc the film came from";

const std::vector<Row>& rows() {
    static const std::vector<Row> kRows = {
        {"dvd.vob", ".mkv", {{1, Fate::kFiltered, "h264"}, {2, Fate::kCopied, "ac3"}, {3, Fate::kEncoded, "flac", 48000, 2}},
         {kNavigation, "the audio stream 3 (pcm_dvd) is encoded with flac (lossless): a .mkv file cannot hold pcm_dvd"}},
        {"dvd.vob", ".mp4", {{1, Fate::kFiltered, "h264"}, {2, Fate::kCopied, "ac3"}, {3, Fate::kEncoded, "aac", 48000, 2}},
         {kNavigation, "the audio stream 3 (pcm_dvd) is encoded with aac at 192 kb/s: a .mp4 file cannot hold pcm_dvd"}},
        {"dvd.vob", ".ts", {{1, Fate::kFiltered, "h264"}, {2, Fate::kCopied, "ac3"}, {3, Fate::kEncoded, "aac", 48000, 2}},
         {kNavigation, "the audio stream 3 (pcm_dvd) is encoded with aac at 192 kb/s: a .ts file cannot hold pcm_dvd"}},
        {"dvd.vob", ".m2ts", {{1, Fate::kFiltered, "h264"}, {2, Fate::kCopied, "ac3"}, {3, Fate::kEncoded, "ac3", 48000, 2}},
         {kNavigation, "the audio stream 3 (pcm_dvd) is encoded with ac3 at 192 kb/s: a .m2ts file cannot hold pcm_dvd"}},
        {"dvd.vob", ".webm",
         {{1, Fate::kFiltered, "vp9"}, {2, Fate::kEncoded, "opus", 48000, 2}, {3, Fate::kEncoded, "opus", 48000, 2}},
         {kNavigation, "the audio stream 2 (ac3) is encoded with libopus at 128 kb/s: a .webm file cannot hold ac3",
          "the audio stream 3 (pcm_dvd) is encoded with libopus at 128 kb/s: a .webm file cannot hold pcm_dvd"}},

        {"dv.avi", ".mkv", {{0, Fate::kFiltered, "h264"}, {1, Fate::kCopied, "pcm_s16le"}}, {}},
        {"dv.avi", ".mp4", {{0, Fate::kFiltered, "h264"}, {1, Fate::kEncoded, "aac", 48000, 2}},
         {"the audio stream 1 (pcm_s16le) is encoded with aac at 192 kb/s: a .mp4 file cannot hold pcm_s16le"}},
        {"dv.avi", ".ts", {{0, Fate::kFiltered, "h264"}, {1, Fate::kEncoded, "aac", 48000, 2}},
         {"the audio stream 1 (pcm_s16le) is encoded with aac at 192 kb/s: a .ts file cannot hold pcm_s16le"}},
        {"dv.avi", ".m2ts", {{0, Fate::kFiltered, "h264"}, {1, Fate::kEncoded, "ac3", 48000, 2}},
         {"the audio stream 1 (pcm_s16le) is encoded with ac3 at 192 kb/s: a .m2ts file cannot hold pcm_s16le"}},
        {"dv.avi", ".webm", {{0, Fate::kFiltered, "vp9"}, {1, Fate::kEncoded, "opus", 48000, 2}},
         {"the audio stream 1 (pcm_s16le) is encoded with libopus at 128 kb/s: a .webm file cannot hold pcm_s16le"}},

        {"mjpeg.avi", ".mkv", {{0, Fate::kFiltered, "h264"}, {1, Fate::kCopied, "pcm_s16le"}}, {}},
        {"mjpeg.avi", ".mp4", {{0, Fate::kFiltered, "h264"}, {1, Fate::kEncoded, "aac", 44100, 1}},
         {"the audio stream 1 (pcm_s16le) is encoded with aac at 96 kb/s: a .mp4 file cannot hold pcm_s16le"}},
        {"mjpeg.avi", ".ts", {{0, Fate::kFiltered, "h264"}, {1, Fate::kEncoded, "aac", 44100, 1}},
         {"the audio stream 1 (pcm_s16le) is encoded with aac at 96 kb/s: a .ts file cannot hold pcm_s16le"}},
        {"mjpeg.avi", ".m2ts", {{0, Fate::kFiltered, "h264"}, {1, Fate::kEncoded, "ac3", 44100, 1}},
         {"the audio stream 1 (pcm_s16le) is encoded with ac3 at 96 kb/s: a .m2ts file cannot hold pcm_s16le"}},
        // (Opus takes 48 kHz, not 44.1.)
        {"mjpeg.avi", ".webm", {{0, Fate::kFiltered, "vp9"}, {1, Fate::kEncoded, "opus", 48000, 1}},
         {"the audio stream 1 (pcm_s16le) is encoded with libopus at 64 kb/s: a .webm file cannot hold pcm_s16le"}},

        {"tracks.mkv", ".mkv",
         {{0, Fate::kFiltered, "h264"}, {1, Fate::kCopied, "aac"}, {2, Fate::kCopied, "ac3"}, {3, Fate::kCopied, "ass"},
          {4, Fate::kCopied, "ttf"}},
         {}},
        {"tracks.mkv", ".mp4", {{0, Fate::kFiltered, "h264"}, {1, Fate::kCopied, "aac"}, {2, Fate::kCopied, "ac3"}},
         {"the subtitle stream 3 (ass) is left out: a .mp4 file cannot hold it (.mkv, .nut can)",
          "the attachment 'font.ttf' (stream 4) is left out: a .mp4 file holds no attachments (.mkv does)"}},
        // (Where FFmpeg's muxer once wrote the subtitles as a private data stream.)
        {"tracks.mkv", ".ts", {{0, Fate::kFiltered, "h264"}, {1, Fate::kCopied, "aac"}, {2, Fate::kCopied, "ac3"}},
         {"the subtitle stream 3 (ass) is left out: a .ts file cannot hold it (.mkv, .nut can)",
          "the attachment 'font.ttf' (stream 4) is left out: a .ts file holds no attachments (.mkv does)"}},
        {"tracks.mkv", ".m2ts", {{0, Fate::kFiltered, "h264"}, {1, Fate::kEncoded, "ac3", 48000, 1}, {2, Fate::kCopied, "ac3"}},
         {"the audio stream 1 (aac) is encoded with ac3 at 96 kb/s: a .m2ts file cannot hold aac",
          "the subtitle stream 3 (ass) is left out: a .m2ts file cannot hold it (.mkv, .nut can)",
          "the attachment 'font.ttf' (stream 4) is left out: a .m2ts file holds no attachments (.mkv does)"}},
        {"tracks.mkv", ".webm",
         {{0, Fate::kFiltered, "vp9"}, {1, Fate::kEncoded, "opus", 48000, 1}, {2, Fate::kEncoded, "opus", 48000, 1}},
         {"the audio stream 1 (aac) is encoded with libopus at 64 kb/s: a .webm file cannot hold aac",
          "the audio stream 2 (ac3) is encoded with libopus at 64 kb/s: a .webm file cannot hold ac3",
          "the subtitle stream 3 (ass) is left out: a .webm file cannot hold it (.mkv, .nut can)",
          "the attachment 'font.ttf' (stream 4) is left out: a .webm file holds no attachments (.mkv does)"}},
    };
    return kRows;
}

// Of a stream's packets: the decoding time of each, and where the stream
// starts and ends (the last packet's end), in seconds.
struct Timing {
    std::vector<double> dts;
    double start = 0;
    double end = 0;
};

// A stream as ffprobe describes it.
struct Probed {
    int index = -1;
    std::string type;
    std::string codec;
    std::string tag;
    int sampleRate = 0;
    int channels = 0;
};

std::string lines(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& line : list) text += line + "\n";
    return text;
}

class FilmStreamsTest : public CommandFixture {
protected:
    static void SetUpTestSuite() {
        const test::SuiteSetup::Recording recording(setup_);
        films_ = std::make_unique<ScratchDirectory>();
        writeFile(films_->file("subs.srt"), "1\n00:00:00,200 --> 00:00:00,600\nBlock\n");
        std::string font;
        for (int i = 0; i < 2000; ++i) font += static_cast<char>(i * 13 % 251);
        writeFile(films_->file("font.ttf"), font);
        for (const Film& film : kFilms) {
            const std::string size = std::string(film.name) == "dv.avi" ? "720x576" : "352x288";
            const CommandResult made = runShell(std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=") + size +
                                                    ":rate=25 " + film.make + " " + film.name +
                                                    " && $ZIDIZAZ -q " + film.name + " -o " + film.name + ".y4m",
                                                films_->path());
            ASSERT_EQ(made.status, 0) << film.name << " (ffmpeg: scripts/install-cli-deps.sh): " << made.stderrText;
        }
        // ffmpeg's DVD muxer writes the navigation packets a DVD player reads.
        const CommandResult streams =
            runShell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 dvd.vob", films_->path());
        std::string codecs;
        for (const std::vector<std::string>& fields : csvRows(streams.stdoutText)) codecs += fields[0] + " ";
        ASSERT_EQ(codecs, "dvd_nav_packet mpeg2video ac3 pcm_dvd ");
    }
    static void TearDownTestSuite() { films_.reset(); }
    void SetUp() override { setup_.failIfBroken(); }

    static std::string film(const std::string& name) { return shellQuote(films_->file(name)); }

    // The output's streams, once each (a transport stream lists them again
    // under its program), without the timecode track the MP4 muxer makes
    // of a DV film's timecode tag.
    std::vector<Probed> streamsOf(const std::string& file) {
        const CommandResult probed = run("ffprobe -v error -show_entries "
                                         "stream=index,codec_type,codec_name,sample_rate,channels,codec_tag_string "
                                         "-of compact=p=0 " + file);
        std::vector<Probed> streams;
        for (std::size_t at = 0; at < probed.stdoutText.size();) {
            const std::size_t end = std::min(probed.stdoutText.find('\n', at), probed.stdoutText.size());
            const std::string line = probed.stdoutText.substr(at, end - at);
            at = end + 1;
            Probed stream;
            for (std::size_t field = 0; field < line.size();) {
                const std::size_t bar = std::min(line.find('|', field), line.size());
                const std::string pair = line.substr(field, bar - field);
                const std::size_t equals = pair.find('=');
                const std::string key = pair.substr(0, equals);
                const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
                if (key == "index") stream.index = std::stoi(value);
                if (key == "codec_type") stream.type = value;
                if (key == "codec_name") stream.codec = value;
                if (key == "codec_tag_string") stream.tag = value;
                if (key == "sample_rate") stream.sampleRate = std::stoi(value);
                if (key == "channels") stream.channels = std::stoi(value);
                field = bar + 1;
            }
            if (stream.index < 0 || stream.tag == "tmcd") continue;
            if (!streams.empty() && stream.index <= streams.back().index) continue;
            streams.push_back(stream);
        }
        return streams;
    }

    Timing timingOf(const std::string& file, int stream) {
        Timing timing;
        const CommandResult probed = run("ffprobe -v error -select_streams " + std::to_string(stream) +
                                         " -show_entries packet=pts_time,dts_time,duration_time -of csv=p=0 " + file);
        bool first = true;
        for (const std::vector<std::string>& fields : csvRows(probed.stdoutText)) {
            if (fields.size() < 3 || fields[0] == "N/A") continue;
            const double pts = std::stod(fields[0]);
            timing.dts.push_back(fields[1] == "N/A" ? pts : std::stod(fields[1]));
            timing.start = first ? pts : std::min(timing.start, pts);
            timing.end = std::max(timing.end, pts + (fields[2] == "N/A" ? 0 : std::stod(fields[2])));
            first = false;
        }
        return timing;
    }

    std::string md5(const std::string& command) {
        const CommandResult result = run(command + " -f md5 -");
        EXPECT_EQ(result.status, 0) << command << ": " << result.stderrText;
        EXPECT_EQ(result.stdoutText.rfind("MD5=", 0), 0u) << command;
        return result.stdoutText;
    }

    // Every row of the table for `name`.
    void checkFilm(const std::string& name) {
        bool any = false;
        for (const Row& row : rows()) {
            if (row.film != name) continue;
            any = true;
            checkRow(row);
        }
        EXPECT_TRUE(any) << name;
    }

    void checkRow(const Row& row) {
        const std::string what = std::string(row.film) + " -> " + row.extension;
        const std::string out = std::string("out") + row.extension;
        const bool webm = std::string(row.extension) == ".webm";
        // H.264 is no video WebM holds.
        const std::string codec = webm ? "--codec libvpx-vp9 --encoder-options deadline=realtime:cpu-used=8 " : "";
        const CommandResult result = run("rm -f out.*; $ZIDIZAZ " + codec + film(row.film) + " -o " + out);
        ASSERT_EQ(result.status, 0) << what << ": " << result.stderrText;

        // What is said about the streams: the lines of the row, no other.
        std::vector<std::string> said;
        for (std::size_t at = 0; at < result.stderrText.size();) {
            const std::size_t end = std::min(result.stderrText.find('\n', at), result.stderrText.size());
            const std::string line = result.stderrText.substr(at, end - at);
            if (contains(line, " is left out") || contains(line, " is encoded with")) said.push_back(line);
            at = end + 1;
        }
        std::vector<std::string> expected;
        for (const char* notice : row.notices) expected.push_back(std::string("zidizaz: ") + notice);
        EXPECT_EQ(lines(said), lines(expected)) << what;

        const std::vector<Probed> streams = streamsOf(out);
        ASSERT_EQ(streams.size(), row.kept.size()) << what;
        const std::string source = film(row.film);
        for (std::size_t index = 0; index < row.kept.size(); ++index) {
            const Kept& kept = row.kept[index];
            const std::string stream = what + ", stream " + std::to_string(index) + " (" + kept.codec + ")";
            const Probed& probed = streams[index];
            EXPECT_EQ(probed.codec, kept.codec) << stream;
            const std::string from = " -map 0:" + std::to_string(kept.source);
            const std::string to = " -map 0:" + std::to_string(index);
            if (kept.fate == Fate::kCopied && probed.type != "attachment") {
                // Packet for packet (a transport stream puts a header before
                // each AAC packet, which is taken off), and the same sound.
                const bool adts = std::string(kept.codec) == "aac" && contains(row.extension, "ts");
                EXPECT_EQ(md5("ffmpeg -v error -i " + out + to + " -c copy" + (adts ? " -bsf:a aac_adtstoasc" : "")),
                          md5("ffmpeg -v error -i " + source + from + " -c copy"))
                    << stream;
                if (probed.type == "audio") {
                    EXPECT_EQ(md5("ffmpeg -v error -i " + out + to), md5("ffmpeg -v error -i " + source + from)) << stream;
                }
            }
            if (kept.fate != Fate::kEncoded) continue;
            EXPECT_EQ(probed.sampleRate, kept.sampleRate) << stream;
            EXPECT_EQ(probed.channels, kept.channels) << stream;
            // Starting where the source's sound does beside the pictures, as
            // long, and rising packet by packet (the encoder's own delay,
            // a frame of AAC, and the last frame made whole, aside).
            const Timing sound = timingOf(out, static_cast<int>(index));
            const Timing sourceSound = timingOf(source, kept.source);
            const Timing pictures = timingOf(out, 0);
            const Timing sourcePictures = timingOf(source, row.kept.front().source);
            ASSERT_GT(sound.dts.size(), 10u) << stream;
            EXPECT_NEAR(sound.start - pictures.start, sourceSound.start - sourcePictures.start, 0.03) << stream;
            EXPECT_NEAR(sound.end - sound.start, sourceSound.end - sourceSound.start, 0.06) << stream;
            for (std::size_t i = 1; i < sound.dts.size(); ++i) EXPECT_LT(sound.dts[i - 1], sound.dts[i]) << stream << " " << i;
            // Lossless, every sample as it was.
            if (std::string(kept.codec) == "flac") {
                EXPECT_EQ(md5("ffmpeg -v error -i " + out + to), md5("ffmpeg -v error -i " + source + from)) << stream;
            }
        }

        // The frames: encoded losslessly, those of the pipe. (Interlaced
        // pictures libx264 codes losslessly do not come back exactly from
        // FFmpeg's decoder, the DV film's included, whoever encodes them:
        // here they are coded as frames.)
        const std::string lossless =
            webm ? "--codec libvpx-vp9 --crf 0 --encoder-options lossless=1:deadline=realtime:cpu-used=8 "
                 : "--crf 0 --encoder-options x264-params=interlaced=0 ";
        const CommandResult frames = run("$ZIDIZAZ -q " + lossless + film(row.film) + " -o lossless" + row.extension +
                                         " && ffmpeg -v error -y -i lossless" + row.extension +
                                         " -map 0:v -fps_mode passthrough -strict -1 -f yuv4mpegpipe back.y4m");
        ASSERT_EQ(frames.status, 0) << what << ": " << frames.stderrText;
        const std::vector<std::string> reference = y4mFramePayloads(readFile(films_->file(std::string(row.film) + ".y4m")));
        EXPECT_EQ(reference.size(), 25u) << what;
        EXPECT_TRUE(y4mFramePayloads(read("back.y4m")) == reference) << what;
    }

    static std::unique_ptr<ScratchDirectory> films_;
    static test::SuiteSetup setup_;
};

test::SuiteSetup FilmStreamsTest::setup_;
std::unique_ptr<ScratchDirectory> FilmStreamsTest::films_;

TEST_F(FilmStreamsTest, ADvdVob) { checkFilm("dvd.vob"); }
TEST_F(FilmStreamsTest, ACamcordersDvAvi) { checkFilm("dv.avi"); }
TEST_F(FilmStreamsTest, ACaptureCardsMjpegAvi) { checkFilm("mjpeg.avi"); }
TEST_F(FilmStreamsTest, AMatroskaFilmWithTracksSubtitlesAndAFont) { checkFilm("tracks.mkv"); }

// --streams keeps, besides the filtered video, the streams its specifiers
// match, by kind, by number within a kind, by tag or by index (the
// container's rules still apply); one that matches nothing is refused before
// anything is decoded, naming the streams there are.
TEST_F(FilmStreamsTest, StreamsChoosesWhatIsKept) {
    struct Case {
        const char* film;
        const char* streams;
        const char* extension;
        const char* codecs;  // of the output's streams, in order
        const char* notice;  // "" for none
    };
    const Case cases[] = {
        {"tracks.mkv", "a", ".mkv", "h264 aac ac3", ""},
        {"tracks.mkv", "a:1", ".mkv", "h264 ac3", ""},
        {"tracks.mkv", "m:language:ger", ".mkv", "h264 ac3", ""},
        {"tracks.mkv", "3", ".mkv", "h264 ass", ""},
        {"tracks.mkv", "s,t", ".mkv", "h264 ass ttf", ""},
        {"tracks.mkv", "v", ".mkv", "h264", ""},
        {"tracks.mkv", "a:0,s", ".mp4", "h264 aac",
         "the subtitle stream 3 (ass) is left out: a .mp4 file cannot hold it (.mkv, .nut can)"},
        {"dvd.vob", "a:1", ".mp4", "h264 aac",
         "the audio stream 3 (pcm_dvd) is encoded with aac at 192 kb/s: a .mp4 file cannot hold pcm_dvd"},
        {"dvd.vob", "d", ".mkv", "h264", kNavigation},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.film) + " --streams " + c.streams + " -o out" + c.extension;
        const CommandResult result = run("rm -f out.*; $ZIDIZAZ " + film(c.film) + " --streams " + c.streams +
                                         " -o out" + c.extension);
        ASSERT_EQ(result.status, 0) << what << ": " << result.stderrText;
        std::string codecs;
        for (const Probed& stream : streamsOf(std::string("out") + c.extension)) {
            codecs += (codecs.empty() ? "" : " ") + stream.codec;
        }
        EXPECT_EQ(codecs, c.codecs) << what;
        const bool saysAnything = contains(result.stderrText, " is left out") || contains(result.stderrText, " is encoded");
        EXPECT_EQ(saysAnything, *c.notice != '\0') << what << ": " << result.stderrText;
        if (*c.notice != '\0') EXPECT_TRUE(contains(result.stderrText, c.notice)) << what << ": " << result.stderrText;
    }
}

// What cannot work is refused before anything is decoded, saying what
// would, and leaves no file behind.
TEST_F(FilmStreamsTest, WhatCannotWorkIsRefusedFirst) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"tracks.mkv --streams a:7 -o out.mkv",
         "tracks.mkv' has streams 0 video (h264), 1 audio (aac), 2 audio (ac3), 3 subtitle (ass), 4 attachment (ttf); "
         "a:7 matches none of them\n"},
        {"tracks.mkv --streams m:language:fre -o out.mkv", "; m:language:fre matches none of them\n"},
        {"tracks.mkv --streams a,q -o out.mkv", "--streams q: 'q' is no stream specifier; for example a (every sound"},
        {"dv.avi --audio-codec copy -o out.mp4",
         "'out.mp4': a .mp4 file cannot hold the audio stream 1 (pcm_s16le) of '" /* the film's path */},
        {"dvd.vob --audio-codec copy -o out.mkv", "a .mkv file cannot hold the audio stream 3 (pcm_dvd) of '"},
        {"dv.avi --audio-codec nosuch -o out.mkv", "--audio-codec nosuch: no such encoder here; for example aac,"},
        {"dv.avi --audio-codec libx264 -o out.mkv", "--audio-codec libx264 is an encoder of video, not of sound"},
        {"dv.avi --audio-codec libopus -o out.avi", "'out.avi': a .avi file cannot hold opus sound (libopus); .mkv, .mp4"},
        {"dv.avi --audio-codec flac --audio-bitrate 96k -o out.mkv", "--audio-bitrate: flac is lossless and has no bit rate"},
        {"dvd.vob --audio-bitrate 96k -o out.mkv",
         "--audio-bitrate: the audio stream 3 (pcm_dvd) would be encoded with flac, which is lossless and has no bit "
         "rate; choose a lossy encoder with --audio-codec"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = dir_.entries();
        const std::string arguments = c.arguments;
        const std::string name = arguments.substr(0, arguments.find(' '));
        const CommandResult result = run("$ZIDIZAZ " + film(name) + arguments.substr(name.size()));
        EXPECT_EQ(result.status, 2) << c.arguments << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, c.message)) << c.arguments << ": " << result.stderrText;
        EXPECT_EQ(dir_.entries(), before) << c.arguments;
    }
    const CommandResult copied = run("$ZIDIZAZ " + film("dv.avi") + " --audio-codec copy -o out.mp4");
    EXPECT_TRUE(contains(copied.stderrText, "dv.avi', which --audio-codec copy copies as it is; .mkv, .mov, .avi, .nut can\n"))
        << copied.stderrText;
}

// --audio-codec encodes every sound stream kept with the encoder it names,
// copy copies each; --audio-bitrate sets the rate, and says so where no
// sound is encoded.
TEST_F(FilmStreamsTest, AudioCodecAndBitrateChooseTheEncoding) {
    struct Case {
        const char* arguments;
        const char* extension;
        const char* codecs;
        double kilobits;    // of the sound written, 0 not checked
        const char* notice;  // "" for none on the streams
    };
    const Case cases[] = {
        {"dv.avi", ".mp4", "h264 aac", 192, "is encoded with aac at 192 kb/s"},
        {"dv.avi --audio-bitrate 64k", ".mp4", "h264 aac", 64, "is encoded with aac at 64 kb/s"},
        {"dv.avi --audio-codec libopus --audio-bitrate 96k", ".mkv", "h264 opus", 96, ""},
        {"tracks.mkv --audio-codec aac", ".mkv", "h264 aac aac ass ttf", 0, ""},
        {"tracks.mkv --audio-codec copy", ".mp4", "h264 aac ac3", 0,
         "the subtitle stream 3 (ass) is left out: a .mp4 file cannot hold it"},
        {"mjpeg.avi --audio-codec opus", ".mkv", "h264 opus", 64, ""},
        {"dv.avi --audio-bitrate 64k", ".mkv", "h264 pcm_s16le", 0,
         "--audio-bitrate is not used: no sound is encoded, every sound stream kept is copied as it is"},
    };
    for (const Case& c : cases) {
        const std::string arguments = c.arguments;
        const std::string name = arguments.substr(0, arguments.find(' '));
        const std::string out = std::string("out") + c.extension;
        const CommandResult result = run("rm -f out.*; $ZIDIZAZ " + film(name) + arguments.substr(name.size()) + " -o " + out);
        ASSERT_EQ(result.status, 0) << c.arguments << ": " << result.stderrText;
        std::string codecs;
        for (const Probed& stream : streamsOf(out)) codecs += (codecs.empty() ? "" : " ") + stream.codec;
        EXPECT_EQ(codecs, c.codecs) << c.arguments;
        const bool saysAnything = contains(result.stderrText, " is left out") ||
                                  contains(result.stderrText, " is encoded") || contains(result.stderrText, "not used");
        EXPECT_EQ(saysAnything, *c.notice != '\0') << c.arguments << ": " << result.stderrText;
        EXPECT_TRUE(contains(result.stderrText, c.notice)) << c.arguments << ": " << result.stderrText;
        if (c.kilobits > 0) {
            // The bytes of its packets over its length.
            const CommandResult sizes =
                run("ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 " + out);
            double bytes = 0;
            for (const std::vector<std::string>& fields : csvRows(sizes.stdoutText)) bytes += std::stod(fields[0]);
            const Timing sound = timingOf(out, 1);
            const double kilobits = bytes * 8 / (sound.end - sound.start) / 1000;
            EXPECT_NEAR(kilobits, c.kilobits, c.kilobits * 0.25) << c.arguments;
        }
    }
}

// Sound lost from the middle of a film (its timestamps jump half a second)
// is filled with silence where it is encoded anew: the sound lasts as long
// as the film and its packets follow on one from the next.
TEST_F(FilmStreamsTest, AGapInTheSoundIsFilledWithSilence) {
    const CommandResult made = run(
        "ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=sample_rate=44100 -t 2 "
        "-af \"aselect='not(between(t,0.5,1.0))'\" -c:v libx264 -preset ultrafast -c:a pcm_s16le gap.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const Timing source = timingOf("gap.mkv", 1);
    bool gap = false;
    for (std::size_t i = 1; i < source.dts.size(); ++i) gap = gap || source.dts[i] - source.dts[i - 1] > 0.3;
    ASSERT_TRUE(gap);
    const CommandResult result = run("$ZIDIZAZ -q gap.mkv -o gap.mp4");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const CommandResult packets =
        run("ffprobe -v error -select_streams a -show_entries packet=pts_time,duration_time -of csv=p=0 gap.mp4");
    const std::vector<std::vector<std::string>> fields = csvRows(packets.stdoutText);
    ASSERT_GT(fields.size(), 80u);
    for (std::size_t i = 1; i < fields.size(); ++i) {
        EXPECT_NEAR(std::stod(fields[i][0]) - std::stod(fields[i - 1][0]), std::stod(fields[i - 1][1]), 1e-4) << i;
    }
    const Timing sound = timingOf("gap.mp4", 1);
    EXPECT_NEAR(sound.end - sound.start, source.end - source.start, 0.05);
    EXPECT_NEAR(sound.end - sound.start, 2.0, 0.05);
}

// Sound whose decoder refuses some packets (damaged on the way) is encoded
// anew all the same, the gaps filled; the run says so, and ends as one on a
// damaged film does (3). Copied, the packets go as they came, unread.
TEST_F(FilmStreamsTest, DamagedSoundEncodedAnewIsReported) {
    const CommandResult made =
        run("ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine -t 2 -c:v libx264 -preset "
            "ultrafast -c:a mp2 whole.mkv && ffmpeg -v error -i whole.mkv -c copy -bsf:a noise=amount=20 noisy.mkv");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    const CommandResult encoded = run("$ZIDIZAZ -q noisy.mkv --audio-codec aac -o encoded.mkv");
    EXPECT_EQ(encoded.status, 3) << encoded.stderrText;
    EXPECT_TRUE(contains(encoded.stderrText, "zidizaz: warning: 'noisy.mkv' is damaged: the decoder refused "))
        << encoded.stderrText;
    EXPECT_TRUE(contains(encoded.stderrText, " of the audio stream 1 (mp2), which is encoded anew; the gaps are filled "
                                             "with silence\n"))
        << encoded.stderrText;
    EXPECT_NEAR(timingOf("encoded.mkv", 1).end - timingOf("encoded.mkv", 1).start, 2.0, 0.06);
    const CommandResult copied = run("$ZIDIZAZ -q noisy.mkv -o copied.mkv");
    EXPECT_EQ(copied.status, 0) << copied.stderrText;
    EXPECT_EQ(copied.stderrText, "");
}

// The tuner's command line names the film's own container where it keeps
// what Matroska would, else .mkv; and the command then writes it.
TEST_F(FilmStreamsTest, TheTunersContainerIsOneTheCommandWrites) {
    const CommandResult made = run("ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine -t 1 "
                                   "-c:v libx264 -preset ultrafast -c:a aac aac.m2ts");
    ASSERT_EQ(made.status, 0) << made.stderrText;
    struct Case {
        std::string path;
        const char* extension;
    };
    const Case cases[] = {
        // A DVD's film goes back into a .vob (as MPEG-2, the default there).
        {films_->file("dvd.vob"), ".vob"},   {films_->file("dv.avi"), ".avi"}, {films_->file("mjpeg.avi"), ".avi"},
        {films_->file("tracks.mkv"), ".mkv"},
        // A disc's transport stream holds no AAC: Matroska keeps it as it is.
        {file("aac.m2ts"), ".mkv"},
    };
    for (const Case& c : cases) {
        InputFile input(c.path);
        MediaClip clip(input, c.path, std::nullopt, false);
        EXPECT_EQ(clip.description().filteredExtension, c.extension) << c.path;
        const CommandResult written = run("$ZIDIZAZ -q " + shellQuote(c.path) + " -o filtered" + c.extension);
        EXPECT_EQ(written.status, 0) << c.path << ": " << written.stderrText;
    }
}

}  // namespace
}  // namespace zidizaz::cli::testing
