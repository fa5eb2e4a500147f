// SPDX-License-Identifier: BSD-2-Clause
// `zidizaz join`: a film filtered in three parts and joined again. The parts
// are what `zidizaz --range` makes: frames FIRST..LAST of the film with the
// film's timestamps, each part begun by its own encoder. Joined FFV1 parts decode to the frames of one run over the whole
// film byte for byte; H.264 parts with B-frames (.mkv, .mp4) and MPEG-2
// parts (.ts) to every frame, without an error, each part's first frame a
// keyframe, into their own containers and from Matroska into the others,
// a part of a single frame among them; the sound, subtitles, font, chapters
// and tags are the film's, packet for packet. Then the parts that do not
// fit together, each refused by name with nothing left written, and what
// the command line needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "made_films_fixture.h"

namespace zidizaz::cli::testing {
namespace {

// The film (100 frames at 25 a second, 4 s of sound) in three containers,
// and its parts of frames 0 to 29, 30 to 59 and 60 to 99 in several codecs.
constexpr const char* kFilmsScript = R"(
set -e
ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 4 -c:v ffv1 -c:a flac film.mkv
ffmpeg -v error -y -i film.mkv -c:v libx264 -preset ultrafast -c:a aac film.mp4
ffmpeg -v error -y -i film.mkv -c:v mpeg2video -c:a mp2 film.ts
part() {  # FILM FIRST LAST OUT [OPTION...]: frames FIRST..LAST of FILM, filtered
  film=$1 first=$2 last=$3 out=$4
  shift 4
  "$ZIDIZAZ" -q --range $first-$last "$film" "$@" -o "$out"
}
for range in 0:29 30:59 60:99; do
  first=${range%:*} last=${range#*:}
  part film.mkv $first $last ffv1-$first.mkv --codec ffv1
  part film.mkv $first $last h264-$first.mkv
  part film.mp4 $first $last h264-$first.mp4
  part film.ts $first $last mpeg2-$first.ts --codec mpeg2video
done
# A transport stream that starts the film: its times are moved on by the B-frames' delay.
part film.mkv 0 29 mpeg2-from-0.ts --codec mpeg2video
# Frame 30 alone, and 31 to 59: an encoder given one frame holds none back for B-frames.
part film.mp4 30 30 h264-30-only.mp4
part film.mp4 31 59 h264-31.mp4
ffmpeg -v error -y -copyts -i film.mkv -map 0:v -vf trim=start_frame=30:end_frame=60,scale=88:72 -c:v ffv1 small-30.mkv
"$ZIDIZAZ" -q film.mkv --codec ffv1 -o whole.mkv
# The same film with subtitles, a font, chapters and tags besides the sound.
printf '1\n00:00:01,000 --> 00:00:03,000\nAcross the seams\n' >subs.srt
head -c 2000 /dev/urandom >font.ttf
printf ';FFMETADATA1\ntitle=A film in parts\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Two\n' >chapters.txt
ffmpeg -v error -y -i film.mkv -i subs.srt -i chapters.txt -map 0 -map 1 -map_metadata 2 -map_chapters 2 -c copy \
  -c:s ass -metadata:s:a:0 language=eng -attach font.ttf -metadata:s:t:0 mimetype=application/x-truetype-font tracks.mkv
)";

// The sound's packets: time, duration and the MD5 of the bytes, one a line.
std::string soundPackets(const std::string& film) {
    return "ffprobe -v error -select_streams a -show_data_hash md5 -show_entries packet=pts,duration,data_hash -of flat " +
           film + " | grep -E '[.](pts|duration|data_hash)='";
}

class PartJoinTest : public MadeFilmsFixture<PartJoinTest> {
public:
    static constexpr const char* kMakeFilms = kFilmsScript;
};

TEST_F(PartJoinTest, FfV1PartsJoinToTheWholeRunsFramesAndTheFilmsSound) {
    const CommandResult joined =
        run("$ZIDIZAZ join $F/ffv1-0.mkv $F/ffv1-30.mkv $F/ffv1-60.mkv --streams-from $F/film.mkv -o joined.mkv");
    ASSERT_EQ(joined.status, 0) << joined.stderrText;
    EXPECT_TRUE(contains(joined.stderrText, "joined 3 parts into 'joined.mkv': 100 frames (0:00.000 to 0:04.000), "
                                            "and from '"))
        << joined.stderrText;
    EXPECT_TRUE(contains(joined.stderrText, "film.mkv' the audio stream 1 (flac)\n")) << joined.stderrText;
    const CommandResult frames = run(frameHashes("joined.mkv"));
    const CommandResult whole = run(frameHashes("$F/whole.mkv"));
    ASSERT_EQ(whole.status, 0);
    EXPECT_EQ(std::count(whole.stdoutText.begin(), whole.stdoutText.end(), '\n'), 100);
    EXPECT_EQ(frames.stdoutText, whole.stdoutText);
    const CommandResult sound = run(soundPackets("joined.mkv"));
    const CommandResult filmSound = run(soundPackets("$F/film.mkv"));
    EXPECT_FALSE(filmSound.stdoutText.empty());
    EXPECT_EQ(sound.stdoutText, filmSound.stdoutText);

    // -q: nothing said.
    const CommandResult quiet =
        run("$ZIDIZAZ join -q $F/ffv1-0.mkv $F/ffv1-30.mkv $F/ffv1-60.mkv --streams-from $F/film.mkv -o quiet.mkv");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.stderrText, "");
}

TEST_F(PartJoinTest, SubtitlesFontsChaptersAndTagsComeFromTheFilm) {
    const CommandResult joined =
        run("$ZIDIZAZ join $F/ffv1-0.mkv $F/ffv1-30.mkv $F/ffv1-60.mkv --streams-from $F/tracks.mkv -o joined.mkv");
    ASSERT_EQ(joined.status, 0) << joined.stderrText;
    EXPECT_TRUE(contains(joined.stderrText, "the audio stream 1 (flac), subtitle stream 2 (ass) and attachment "
                                            "stream 3 (ttf)\n"))
        << joined.stderrText;
    // Streams with their tags, chapters and the film's own tags, as ffprobe shows them.
    const std::string described = " -v error -show_entries stream=index,codec_type,codec_name:stream_tags=language,"
                                  "filename,mimetype:chapter=start_time,end_time:chapter_tags=title:format_tags=title "
                                  "-of compact=p=0 ";
    const CommandResult film = run("ffprobe" + described + "$F/tracks.mkv");
    const CommandResult made = run("ffprobe" + described + "joined.mkv");
    ASSERT_TRUE(contains(film.stdoutText, "title=Two")) << film.stdoutText;
    EXPECT_EQ(made.stdoutText, film.stdoutText);
    const std::string subtitles = " -v error -select_streams s -show_data_hash md5 "
                                  "-show_entries packet=pts,duration,data_hash -of compact=p=0 ";
    EXPECT_EQ(run("ffprobe" + subtitles + "joined.mkv").stdoutText, run("ffprobe" + subtitles + "$F/tracks.mkv").stdoutText);
}

struct EncodedParts {
    std::vector<const char*> parts;  // in $F
    const char* extension;
    const char* film;
    std::vector<int> firstFrames;  // of the parts, counted from 0
    const char* soundCodec = nullptr;  // the sound encoded anew, with this codec; copied without
};

// B-frames: each part's decoding times run ahead of its first frame's time,
// which the .mp4 and .ts muxers take only where they rise across the seams.
const EncodedParts kEncodedParts[] = {
    {{"h264-0.mkv", "h264-30.mkv", "h264-60.mkv"}, ".mkv", "film.mkv", {0, 30, 60}},
    {{"h264-0.mp4", "h264-30.mp4", "h264-60.mp4"}, ".mp4", "film.mp4", {0, 30, 60}},
    {{"mpeg2-0.ts", "mpeg2-30.ts", "mpeg2-60.ts"}, ".ts", "film.ts", {0, 30, 60}},
    // A part of one frame, which its encoder decodes when it shows it.
    {{"h264-0.mp4", "h264-30-only.mp4", "h264-31.mp4", "h264-60.mp4"}, ".mp4", "film.mp4", {0, 30, 31, 60}},
    // Matroska parts, which keep no decoding times, into the containers that do.
    {{"h264-0.mkv", "h264-30.mkv", "h264-60.mkv"}, ".mp4", "film.mp4", {0, 30, 60}},
    {{"h264-0.mkv", "h264-30.mkv", "h264-60.mkv"}, ".ts", "film.mkv", {0, 30, 60}, "aac"},
};

TEST_F(PartJoinTest, EncodedPartsJoinToEveryFrameDecodedWithoutAnError) {
    for (const EncodedParts& row : kEncodedParts) {
        std::string parts;
        std::string partFrames;
        for (const char* part : row.parts) {
            parts += std::string(" $F/") + part;
            partFrames += run(frameHashes(std::string("$F/") + part)).stdoutText;
        }
        SCOPED_TRACE(parts + " into " + row.extension);
        const std::string out = std::string("joined") + row.extension;
        const CommandResult joined = run("$ZIDIZAZ join -q" + parts + " --streams-from $F/" + row.film + " -o " + out);
        ASSERT_EQ(joined.status, 0) << joined.stderrText;
        const CommandResult decoded = run("ffmpeg -v error -xerror -i " + out + " -f null - && " + frameHashes(out) + " | wc -l");
        EXPECT_EQ(decoded.status, 0) << decoded.stderrText;
        EXPECT_EQ(decoded.stdoutText, "100\n") << decoded.stderrText;
        // The frames are the parts' own, one after the other.
        EXPECT_EQ(run(frameHashes(out)).stdoutText, partFrames);
        // Packets in decoding order: the keyframes the encoders began with
        // are the packets of the parts' first frames in the joined film.
        const CommandResult keys = run("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " + out +
                                       " | grep . | awk '/K/ {print NR - 1}' | tr '\\n' ' '");
        for (const int first : row.firstFrames) {
            EXPECT_TRUE(contains(" " + keys.stdoutText, " " + std::to_string(first) + " ")) << keys.stdoutText;
        }
        if (row.soundCodec != nullptr) {
            // As the filter writes it: FLAC has no place in a transport stream.
            EXPECT_EQ(run("ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 " + out + " | sort -u | grep .").stdoutText,
                      std::string(row.soundCodec) + "\n");
            continue;
        }
        const CommandResult sound = run(soundPackets(out));
        const CommandResult filmSound = run(soundPackets(std::string("$F/") + row.film));
        EXPECT_FALSE(filmSound.stdoutText.empty());
        EXPECT_EQ(sound.stdoutText, filmSound.stdoutText);
    }
}

struct Refusal {
    const char* parts;  // in $F
    const char* message;
};

const Refusal kRefusals[] = {
    {"ffv1-0.mkv ffv1-60.mkv",
     "30 frames missing between '$F/ffv1-0.mkv', which ends at 0:01.200, and '$F/ffv1-60.mkv', which starts at "
     "0:02.400: is a part missing?"},
    {"ffv1-0.mkv ffv1-30.mkv ffv1-30.mkv ffv1-60.mkv", "'$F/ffv1-30.mkv' is given twice, as part 2 and part 3"},
    {"ffv1-0.mkv ffv1-60.mkv ffv1-30.mkv",
     "'$F/ffv1-30.mkv' (0:01.200 to 0:02.400) comes after '$F/ffv1-60.mkv' (0:02.400 to 0:04.000) but starts "
     "before it: the parts are out of order"},
    {"ffv1-0.mkv ffv1-30.mkv copy-30.mkv ffv1-60.mkv",
     "'$F/copy-30.mkv' (0:01.200 to 0:02.400) comes after '$F/ffv1-30.mkv' (0:01.200 to 0:02.400) but starts with "
     "the same frame: is one part given twice?"},
    {"ffv1-30.mkv ffv1-60.mkv",
     "the first part, '$F/ffv1-30.mkv', starts at 0:01.200, 30 frames after the video of '$F/film.mkv' starts "
     "(0:00.000): the joined film would lack them; is the first part missing?"},
    {"ffv1-0.mkv ffv1-30.mkv",
     "the last part, '$F/ffv1-30.mkv', ends at 0:02.400, 40 frames before the video of '$F/film.mkv' ends "
     "(0:04.000): the joined film would lack them; is the last part missing?"},
    {"mpeg2-from-0.ts",
     "the first part, '$F/mpeg2-from-0.ts', starts at 0:00.040, 1 frame after the video of '$F/film.mkv' starts "
     "(0:00.000): a transport stream holds no time before 0, and its muxer moved the times of this part, which "
     "starts the film, on by the frames its encoder holds back for B-frames; write the parts as .mkv"},
    {"ffv1-0.mkv h264-30.mkv ffv1-60.mkv",
     "'$F/h264-30.mkv' does not fit '$F/ffv1-0.mkv': its video is h264 where that of '$F/ffv1-0.mkv' is ffv1"},
    {"ffv1-0.mkv small-30.mkv ffv1-60.mkv",
     "'$F/small-30.mkv' does not fit '$F/ffv1-0.mkv': its video is 88x72 where that of '$F/ffv1-0.mkv' is 176x144"},
};

TEST_F(PartJoinTest, PartsThatDoNotFitTogetherAreRefusedByNameWithNothingWritten) {
    ASSERT_EQ(run("cp $F/ffv1-30.mkv $F/copy-30.mkv").status, 0);
    const std::string folder = films_->path();
    for (const Refusal& row : kRefusals) {
        SCOPED_TRACE(row.parts);
        const CommandResult refused = run("parts=; for p in " + std::string(row.parts) +
                                          "; do parts+=\" $F/$p\"; done; $ZIDIZAZ join $parts --streams-from "
                                          "$F/film.mkv -o out.mkv");
        EXPECT_NE(refused.status, 0);
        std::string message = row.message;
        for (std::size_t at = message.find("$F"); at != std::string::npos; at = message.find("$F", at)) {
            message.replace(at, 2, folder);
        }
        // The first line says it (the message may go on).
        EXPECT_EQ(refused.stderrText.rfind("zidizaz: " + message, 0), 0u) << refused.stderrText;
        // No output, and no file begun beside it.
        EXPECT_TRUE(dir_.entries().empty());
    }
}

TEST_F(PartJoinTest, TheCommandLineNamesWhatJoinNeeds) {
    const struct {
        const char* arguments;
        const char* message;
    } rows[] = {
        {"$F/ffv1-0.mkv - --streams-from $F/film.mkv -o out.mkv", "'-' (standard input) cannot be a part"},
        {"$F/ffv1-0.mkv -o out.mkv", "join needs --streams-from FILM"},
        {"$F/ffv1-0.mkv --streams-from $F/film.mkv", "join needs -o FILE"},
        {"--streams-from $F/film.mkv -o out.mkv", "join needs the parts to join"},
        {"$F/ffv1-0.mkv --streams-from $F/film.mkv -o out.y4m", "YUV4MPEG2 holds only uncompressed frames"},
        {"$F/ffv1-0.mkv --streams-from $F/film.mkv -o -", "join writes a file"},
        {"$F/ffv1-0.mkv --streams-from $F/film.mkv -o out.mkv --strength 80", "--strength does not apply to join"},
        {"$F/ffv1-0.mkv --streams-from $F/ffv1-0.mkv -o out.mkv", "is the film itself"},
        {"$F/ffv1-0.mkv --streams-from $F/film.mkv -o $F/ffv1-0.mkv", "writing it would destroy the part"},
        {"$F/ffv1-0.mkv $F/ffv1-30.mkv $F/ffv1-60.mkv --streams-from $F/film.mkv -o out.mp4",
         "a .mp4 file cannot hold the parts' ffv1 video"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        const CommandResult refused = run(std::string("$ZIDIZAZ join ") + row.arguments);
        EXPECT_NE(refused.status, 0);
        EXPECT_TRUE(contains(refused.stderrText, row.message)) << refused.stderrText;
        EXPECT_TRUE(dir_.entries().empty());
    }
    EXPECT_EQ(run("$ZIDIZAZ --streams-from $F/film.mkv").stderrText,
              "zidizaz: --streams-from belongs to join\nTry 'zidizaz --help' for more information.\n");
}

}  // namespace
}  // namespace zidizaz::cli::testing
