// SPDX-License-Identifier: BSD-2-Clause
// Watching a film filtered in GStreamer's player: playbin with the element
// as its video filter, as the README gives it, with fakesinks in place of
// the screen and the loudspeaker. Every frame of the film must reach the
// video sink filtered as the command filters it, byte for byte, and all of
// its sound the audio sink.

#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "command_runner.h"
#include "gst_test_support.h"

namespace zidizaz::gst::testing {
namespace {

using cli::testing::CommandResult;
using cli::testing::readFile;
using cli::testing::runShell;
using cli::testing::ScratchDirectory;

constexpr int kWidth = 176;
constexpr int kHeight = 144;

// What reached the sinks, from their streaming threads.
struct Arrivals {
    std::mutex mutex;
    std::vector<std::string> frames;  // tight payloads
    std::string videoFormat;
    std::size_t samples = 0;  // per channel
};

void onFrame(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data) {
    Arrivals& arrivals = *static_cast<Arrivals*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo info;
    const bool known = caps != nullptr && gst_video_info_from_caps(&info, caps);
    if (caps != nullptr) gst_caps_unref(caps);
    GstVideoFrame frame;
    std::lock_guard<std::mutex> lock(arrivals.mutex);
    if (!known || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        arrivals.frames.emplace_back();
        return;
    }
    arrivals.videoFormat = std::string(GST_VIDEO_INFO_NAME(&info)) + " " + std::to_string(GST_VIDEO_INFO_WIDTH(&info)) +
                           "x" + std::to_string(GST_VIDEO_INFO_HEIGHT(&info));
    // The layout this buffer has (a video meta may make it differ from the caps' default).
    arrivals.frames.push_back(fromGstLayout(frame.info, static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0))));
    gst_video_frame_unmap(&frame);
}

void onSound(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data) {
    Arrivals& arrivals = *static_cast<Arrivals*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstAudioInfo info;
    const bool known = caps != nullptr && gst_audio_info_from_caps(&info, caps) && GST_AUDIO_INFO_BPF(&info) > 0;
    if (caps != nullptr) gst_caps_unref(caps);
    if (!known) return;
    std::lock_guard<std::mutex> lock(arrivals.mutex);
    arrivals.samples += gst_buffer_get_size(buffer) / GST_AUDIO_INFO_BPF(&info);
}

// The elements playbin needs to play the film, beside the zidizaz element.
std::string missingElement() {
    for (const char* name : {"playbin", "fakesink", "matroskademux", "avdec_h264", "avdec_aac", "audioconvert"}) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (factory == nullptr) return name;
        gst_object_unref(factory);
    }
    return "";
}

TEST(Playbin, WithTheElementAsVideoFilterGetsEveryFrameFilteredAndTheSound) {
    const std::string missing = missingElement();
    if (!missing.empty()) GTEST_SKIP() << "no GStreamer element " << missing << " (scripts/install-gstreamer-deps.sh)";
    ScratchDirectory dir;
    const CommandResult made = runShell(
        "ffmpeg -v error -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
            ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:v libx264 -preset ultrafast -crf 40 "
            "-g 12 -c:a aac -shortest film.mkv && "
            "\"$ZIDIZAZ\" -q film.mkv --strength 120 -o filtered.y4m && \"$ZIDIZAZ\" -q film.mkv --threshold 0 -o plain.y4m && "
            "ffmpeg -v error -i film.mkv -map 0:a -ac 1 -f s16le - | wc -c",
        dir.path());
    ASSERT_EQ(made.status, 0) << "ffmpeg (scripts/install-cli-deps.sh): " << made.stderrText;
    const std::size_t frameSize = kWidth * kHeight * 3 / 2;
    const std::vector<std::string> expected = y4mFrames(readFile(dir.file("filtered.y4m")), frameSize);
    ASSERT_EQ(expected.size(), 25u);
    EXPECT_NE(expected[0], y4mFrames(readFile(dir.file("plain.y4m")), frameSize)[0]) << "the film gives the filter nothing to do";
    const std::size_t samples = std::stoul(made.stdoutText) / 2;
    ASSERT_GT(samples, 40000u);

    // The README's line, the sinks told to hand each buffer over.
    gchar* uri = gst_filename_to_uri(dir.file("film.mkv").c_str(), nullptr);
    const std::string description = std::string("playbin uri=") + uri +
                                    " video-filter=\"zidizaz strength=120\""
                                    " video-sink=\"fakesink sync=false signal-handoffs=true\""
                                    " audio-sink=\"fakesink sync=false signal-handoffs=true\"";
    g_free(uri);
    GError* error = nullptr;
    GstElement* playbin = gst_parse_launch(description.c_str(), &error);
    ASSERT_EQ(error, nullptr) << error->message;
    GstElement* videoSink = nullptr;
    GstElement* audioSink = nullptr;
    g_object_get(playbin, "video-sink", &videoSink, "audio-sink", &audioSink, nullptr);
    ASSERT_NE(videoSink, nullptr);
    ASSERT_NE(audioSink, nullptr);
    Arrivals arrivals;
    g_signal_connect(videoSink, "handoff", G_CALLBACK(onFrame), &arrivals);
    g_signal_connect(audioSink, "handoff", G_CALLBACK(onSound), &arrivals);
    const std::string outcome = playToEnd(playbin);
    gst_object_unref(videoSink);
    gst_object_unref(audioSink);
    gst_object_unref(playbin);
    ASSERT_EQ(outcome, "") << description;

    EXPECT_EQ(arrivals.videoFormat, "I420 176x144");
    ASSERT_EQ(arrivals.frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(arrivals.frames[i] == expected[i]) << "frame " << i << " is not the command's";
    }
    EXPECT_EQ(arrivals.samples, samples) << "the sound did not all arrive";
}

}  // namespace
}  // namespace zidizaz::gst::testing
