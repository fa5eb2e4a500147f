// SPDX-License-Identifier: BSD-2-Clause
// The element driven frame by frame through appsrc and appsink: settings
// changed between frames, by g_object_set and by a GstController binding,
// passthrough, caps changes in the middle of a stream, refused formats and
// refused property values. Every frame that comes out is compared with what
// the library makes of the frame the element received.

#include <gst/app/app.h>
#include <gst/controller/controller.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "gst_test_support.h"

namespace zidizaz::gst::testing {
namespace {

constexpr GstClockTime kFrameDuration = GST_SECOND / 25;

const Format* formatNamed(const char* name) {
    for (const Format* format : {&kI420, &kY42B, &kY41B, &kY444, &kGray8, &kI420_10, &kI422_10, &kY444_12, &kGray16}) {
        if (std::string(format->gstName) == name) return format;
    }
    return nullptr;
}

// A frame as it crossed a pad: its picture (from the caps) and its payload.
struct SeenFrame {
    Picture picture;
    std::string tight;
    const void* data;  // where its bytes were, to tell a passed-through buffer
};

SeenFrame seenFrame(GstCaps* caps, GstBuffer* buffer) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) throw std::runtime_error("caps without video info");
    const Format* format = formatNamed(GST_VIDEO_INFO_NAME(&info));
    if (format == nullptr) throw std::runtime_error(std::string("a format the tests do not know: ") + GST_VIDEO_INFO_NAME(&info));
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) throw std::runtime_error("cannot map a frame");
    const Picture picture{*format, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                          info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255 ? ZIDIZAZ_RANGE_FULL
                                                                                : ZIDIZAZ_RANGE_LIMITED};
    // The layout GStreamer gave this buffer (a video meta may make it differ from the caps' default).
    SeenFrame seen{picture, fromGstLayout(frame.info, static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0))),
                   GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)};
    gst_video_frame_unmap(&frame);
    return seen;
}

// appsrc name=source ! MIDDLE ! appsink name=sink, where MIDDLE holds the
// element under test, named "filter". A probe on the filter's sink pad keeps
// every frame it receives, so that each output can be checked against its
// input.
class Harness {
public:
    explicit Harness(const std::string& middle = "zidizaz name=filter") {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(
            ("appsrc name=source format=time ! " + middle + " ! appsink name=sink sync=false").c_str(), &error);
        if (error != nullptr) throw std::runtime_error(error->message);
        source_ = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
        sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        filter_ = gst_bin_get_by_name(GST_BIN(pipeline_), "filter");
        GstPad* pad = gst_element_get_static_pad(filter_, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &Harness::recordInput, this, nullptr);
        gst_object_unref(pad);
    }
    ~Harness() {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(filter_);
        gst_object_unref(sink_);
        gst_object_unref(source_);
        gst_object_unref(pipeline_);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    GstElement* filter() const { return filter_; }
    // An element of the pipeline by name (a new reference).
    GstElement* element(const char* name) const { return gst_bin_get_by_name(GST_BIN(pipeline_), name); }

    // Sets the caps of the frames pushed from now on (and starts the pipeline).
    void setCaps(const Picture& picture) {
        GstVideoInfo info = picture.videoInfo();
        info.fps_n = 25;
        info.fps_d = 1;
        if (picture.range == ZIDIZAZ_RANGE_FULL) info.colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
        GstCaps* caps = gst_video_info_to_caps(&info);
        setCaps(caps);
        gst_caps_unref(caps);
    }
    void setCaps(GstCaps* caps) {
        if (!gst_video_info_from_caps(&pushedInfo_, caps)) throw std::runtime_error("caps without video info");
        gst_app_src_set_caps(GST_APP_SRC(source_), caps);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    // Pushes a frame: a tight payload, or (empty) one of grey bytes of the caps' size.
    void push(const std::string& tight) {
        const std::string bytes =
            tight.empty() ? std::string(GST_VIDEO_INFO_SIZE(&pushedInfo_), '\x80') : toGstLayout(pushedInfo_, tight);
        GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
        GST_BUFFER_PTS(buffer) = pushed_ * kFrameDuration;
        GST_BUFFER_DURATION(buffer) = kFrameDuration;
        ++pushed_;
        ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source_), buffer), GST_FLOW_OK);
    }
    void endOfStream() { gst_app_src_end_of_stream(GST_APP_SRC(source_)); }

    // The next frame out of the pipeline and the frame the filter received for it.
    struct Result {
        SeenFrame input;
        SeenFrame output;
    };
    Result pull() {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 20 * GST_SECOND);
        if (sample == nullptr) throw std::runtime_error("no frame came out: " + busError());
        const SeenFrame output = seenFrame(gst_sample_get_caps(sample), gst_sample_get_buffer(sample));
        gst_sample_unref(sample);
        std::lock_guard<std::mutex> lock(mutex_);
        if (inputs_.empty()) throw std::runtime_error("a frame came out that the filter did not receive");
        Result result{inputs_.front(), output};
        inputs_.pop_front();
        return result;
    }

    // The first error posted on the bus (waiting up to `timeout` for one), or "".
    std::string busError(GstClockTime timeout = 0) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, timeout, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (message == nullptr) return "";
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const std::string text = std::string(error->message) + " (" + (debug != nullptr ? debug : "") + ")";
        g_error_free(error);
        g_free(debug);
        gst_message_unref(message);
        return text;
    }

private:
    static GstPadProbeReturn recordInput(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
        Harness* harness = static_cast<Harness*>(self);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        SeenFrame seen = seenFrame(caps, GST_PAD_PROBE_INFO_BUFFER(info));
        gst_caps_unref(caps);
        std::lock_guard<std::mutex> lock(harness->mutex_);
        harness->inputs_.push_back(std::move(seen));
        return GST_PAD_PROBE_OK;
    }

    GstElement* pipeline_ = nullptr;
    GstElement* source_ = nullptr;
    GstElement* sink_ = nullptr;
    GstElement* filter_ = nullptr;
    GstVideoInfo pushedInfo_{};
    GstClockTime pushed_ = 0;
    std::mutex mutex_;
    std::deque<SeenFrame> inputs_;
};

// The output must be the library's result for the input at these settings;
// at settings that change nothing, the input buffer itself.
void expectFiltered(const Harness::Result& result, const zidizaz_settings& settings) {
    ASSERT_EQ(result.output.picture.width, result.input.picture.width);
    ASSERT_EQ(result.output.picture.height, result.input.picture.height);
    if (zidizaz_settings_are_identity(&settings)) {
        EXPECT_EQ(result.output.data, result.input.data) << "not passed through";
        EXPECT_TRUE(result.output.tight == result.input.tight);
    } else {
        EXPECT_NE(result.output.data, result.input.data);
        EXPECT_TRUE(result.output.tight == filteredByLibrary(result.input.picture, result.input.tight, settings))
            << "not the library's result for strength " << settings.strength << ", threshold " << settings.threshold
            << ", mode " << settings.mode << ", high band " << settings.show_high_band;
    }
}

const Picture kSmall{kI420, 64, 48};

TEST(ElementSettings, ChangesBetweenFramesApplyFromTheNextFrame) {
    struct Step {
        std::vector<std::pair<const char*, const char*>> properties;  // set before the frame
        zidizaz_settings expected;
    };
    const Step steps[] = {
        {{}, settingsWith(50, 50)},
        {{{"strength", "150"}, {"threshold", "120"}}, settingsWith(150, 120)},
        {{{"mode", "2"}, {"high-band", "true"}}, settingsWith(150, 120, 2, true)},
        {{{"high-band", "false"}, {"threshold", "0"}}, settingsWith(150, 0, 2)},
        {{{"threshold", "-1"}}, settingsWith(150, -1, 2)},
        // A new context (another level and thread count) from this frame on.
        {{{"threshold", "60"}, {"isa", "reference"}, {"threads", "3"}}, settingsWith(150, 60, 2)},
        {{{"mode", "1"}, {"isa", "best"}, {"threads", "0"}}, settingsWith(150, 60, 1)},
    };
    Harness harness;
    harness.setCaps(kSmall);
    std::uint32_t seed = 1;
    for (const Step& step : steps) {
        for (const auto& [name, value] : step.properties) gst_util_set_object_arg(G_OBJECT(harness.filter()), name, value);
        harness.push(blockyFrame(kSmall, seed++));
        SCOPED_TRACE("frame " + std::to_string(seed - 2));
        expectFiltered(harness.pull(), step.expected);
    }
    EXPECT_EQ(harness.busError(), "");
}

TEST(ElementSettings, ControllerRampsThresholdFrameByFrame) {
    Harness harness;
    GstControlSource* source = gst_interpolation_control_source_new();
    g_object_set(source, "mode", GST_INTERPOLATION_MODE_NONE, nullptr);
    GstTimedValueControlSource* timed = GST_TIMED_VALUE_CONTROL_SOURCE(source);
    gst_timed_value_control_source_set(timed, 0, 40);
    gst_timed_value_control_source_set(timed, 2 * kFrameDuration, 120);
    gst_timed_value_control_source_set(timed, 4 * kFrameDuration, 0);
    gst_object_add_control_binding(GST_OBJECT(harness.filter()),
                                   gst_direct_control_binding_new_absolute(GST_OBJECT(harness.filter()), "threshold", source));
    gst_object_unref(source);

    const std::int32_t thresholds[] = {40, 40, 120, 120, 0, 0};
    harness.setCaps(kSmall);
    std::uint32_t seed = 1;
    for (std::int32_t threshold : thresholds) {
        harness.push(blockyFrame(kSmall, seed++));
        SCOPED_TRACE("frame " + std::to_string(seed - 2));
        expectFiltered(harness.pull(), settingsWith(50, threshold));
    }
    EXPECT_EQ(harness.busError(), "");
}

TEST(ElementCaps, SizeAndFormatChangesMidStream) {
    const Picture pictures[] = {
        {kI420, 64, 48}, {kI420, 200, 90}, {kI420, 30, 20}, {kY444, 40, 40}, {kI420, 725, 38}, {kI420_10, 33, 17},
        {kGray8, 13, 7}, {kGray16, 19, 11}, {kY41B, 45, 17},
    };
    Harness harness;
    g_object_set(harness.filter(), "strength", 120, "threshold", 100, nullptr);
    std::uint32_t seed = 1;
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(std::string(picture.format.gstName) + " " + std::to_string(picture.width) + "x" +
                     std::to_string(picture.height));
        harness.setCaps(picture);
        harness.push(blockyFrame(picture, seed++));
        expectFiltered(harness.pull(), settingsWith(120, 100));
    }
    EXPECT_EQ(harness.busError(), "");
}

TEST(ElementCaps, VideoscaleSizeChangesMidStream) {
    Harness harness("videoscale ! capsfilter name=size caps=video/x-raw,width=64,height=48 ! zidizaz name=filter");
    GstElement* size = harness.element("size");
    const Picture source{kI420, 100, 80};
    harness.setCaps(source);
    const std::pair<int, int> sizes[] = {{64, 48}, {120, 90}, {120, 90}, {41, 23}};
    std::uint32_t seed = 1;
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
        g_object_set(size, "caps", caps, nullptr);
        gst_caps_unref(caps);
        harness.push(blockyFrame(source, seed++));
        const Harness::Result result = harness.pull();
        EXPECT_EQ(result.output.picture.width, width);
        EXPECT_EQ(result.output.picture.height, height);
        expectFiltered(result, settingsWith(50, 50));
    }
    gst_object_unref(size);
    EXPECT_EQ(harness.busError(), "");
}

// Y41B (4:1:1, as DV has it) at the element's isa, each level the machine
// has, gives the library's reference bytes: at DV's width, and at widths
// whose last chroma sample covers one to three pixels.
class ElementFourOneOne : public ::testing::TestWithParam<const char*> {};

TEST_P(ElementFourOneOne, FiltersY41BAsTheReference) {
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
    ASSERT_EQ(zidizaz_isa_from_name(GetParam(), &isa), ZIDIZAZ_OK);
    if (isa > zidizaz_best_isa()) GTEST_SKIP() << GetParam() << ": not on this machine";
    Harness harness;
    gst_util_set_object_arg(G_OBJECT(harness.filter()), "isa", GetParam());
    gst_util_set_object_arg(G_OBJECT(harness.filter()), "threads", "3");
    std::uint32_t seed = 5;
    for (const Picture& picture : {Picture{kY41B, 720, 48}, Picture{kY41B, 183, 17}, Picture{kY41B, 41, 9},
                                   Picture{kY41B, 130, 20, ZIDIZAZ_RANGE_FULL}}) {
        SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height));
        harness.setCaps(picture);
        harness.push(blockyFrame(picture, seed++));
        const Harness::Result result = harness.pull();
        const zidizaz_settings settings = settingsWith(50, 50);
        const std::string expected =
            filteredByLibrary(result.input.picture, result.input.tight, settings, ZIDIZAZ_ISA_REFERENCE);
        EXPECT_TRUE(result.output.tight == expected);
        EXPECT_NE(expected, result.input.tight);
    }
    EXPECT_EQ(harness.busError(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, ElementFourOneOne, ::testing::Values("reference", "sse2", "avx2", "avx512"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Formats the element does not take fail to negotiate, with GStreamer's
// usual error, rather than being converted or misread.
TEST(ElementCaps, OtherFormatsAreNotNegotiated) {
    for (const char* format : {"RGB", "BGRx", "YUY2", "P010_10LE", "I420_10BE", "GRAY16_BE", "AYUV"}) {
        SCOPED_TRACE(format);
        Harness harness;
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, "width", G_TYPE_INT, 32,
                                            "height", G_TYPE_INT, 16, "framerate", GST_TYPE_FRACTION, 25, 1, nullptr);
        harness.setCaps(caps);
        gst_caps_unref(caps);
        harness.push("");
        const std::string error = harness.busError(20 * GST_SECOND);
        EXPECT_NE(error.find("not-negotiated"), std::string::npos) << error;
    }
}

// A frame size beyond what the library takes fails with its reason when the
// caps arrive, before any frame is filtered.
TEST(ElementCaps, SizeBeyondTheLibraryFailsWithItsReason) {
    Harness harness;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "GRAY8", "width", G_TYPE_INT, 40000,
                                        "height", G_TYPE_INT, 2, "framerate", GST_TYPE_FRACTION, 25, 1, nullptr);
    harness.setCaps(caps);
    gst_caps_unref(caps);
    harness.push("");
    const std::string error = harness.busError(20 * GST_SECOND);
    EXPECT_NE(error.find("40000x2"), std::string::npos) << error;
    EXPECT_NE(error.find("frame too large"), std::string::npos) << error;
}

// Values outside a property's range, or that are no value of its type, are
// refused by GStreamer's own checks: the property keeps its value (nothing is
// clamped) and GLib says why.
TEST(ElementProperties, RefusesValuesOutsideTheirRange) {
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"strength", "201"}, {"strength", "-2"}, {"threshold", "500"}, {"threshold", "-2"}, {"mode", "3"},
        {"mode", "-1"},      {"threads", "-1"},  {"threads", "1025"},  {"strength", "abc"}, {"mode", "1.5"},
        {"high-band", "maybe"}, {"isa", "neon"},
    };
    GstElement* filter = gst_element_factory_make("zidizaz", nullptr);
    ASSERT_NE(filter, nullptr);
    gst_object_ref_sink(filter);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        GValue before = G_VALUE_INIT;
        GValue after = G_VALUE_INIT;
        GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(filter), c.name);
        g_value_init(&before, property->value_type);
        g_value_init(&after, property->value_type);
        g_object_get_property(G_OBJECT(filter), c.name, &before);
        gst_util_set_object_arg(G_OBJECT(filter), c.name, c.value);
        g_object_get_property(G_OBJECT(filter), c.name, &after);
        EXPECT_EQ(gst_value_compare(&before, &after), GST_VALUE_EQUAL) << "the value changed";
        g_value_unset(&before);
        g_value_unset(&after);
    }
    gst_object_unref(filter);
}

}  // namespace
}  // namespace zidizaz::gst::testing
