// SPDX-License-Identifier: BSD-2-Clause
// The reader of video files on what only it can see: a file that becomes
// shorter while it is read (a transfer cut off, a disk that filled up) is
// cut short, even where what is left of it ends as a whole file would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "cli/io/input_file.h"
#include "cli/media/media_reader.h"
#include "command_runner.h"

namespace zidizaz::cli {
namespace {

TEST(MediaReaderTest, AFileThatShrinksWhileItIsReadIsCutShort) {
    testing::ScratchDirectory dir;
    const testing::CommandResult made = testing::runShell(
        "ffmpeg -v error -f lavfi -i testsrc2=size=176x144:rate=25 -t 8 -c:v mpeg2video -q:v 4 film.ts", dir.path());
    ASSERT_EQ(made.status, 0) << made.stderrText;
    InputFile file(dir.file("film.ts"));
    MediaReader reader(descriptorBytes(file.fd()), "'film.ts'", MediaReaderOptions{});
    libav::FramePtr frame = libav::allocateFrame();
    libav::PacketPtr packet = libav::allocatePacket();
    std::int64_t frames = 0;
    for (; frames < 20; ++frames) ASSERT_EQ(reader.next(*frame, *packet), MediaReader::Item::kFrame);
    // Cut where a transport stream's packet ends: the rest reads as whole.
    const off_t size = ::lseek(file.fd(), 0, SEEK_END);
    ASSERT_EQ(::truncate(dir.file("film.ts").c_str(), size / 2 / 188 * 188), 0);
    for (MediaReader::Item item; (item = reader.next(*frame, *packet)) != MediaReader::Item::kEnd;) {
        if (item == MediaReader::Item::kFrame) ++frames;
    }
    EXPECT_LT(frames, 200);
    EXPECT_EQ(reader.truncation().rfind("'film.ts' ends inside frame " + std::to_string(frames) + " (at ", 0), 0u)
        << reader.truncation();
}

}  // namespace
}  // namespace zidizaz::cli
